# Binaural renderer: speaker strips, room tables, the HRIR resampler layer
# (paths relative to engine/).
target_sources(sonoveil_engine_core PRIVATE
    ChannelManager.cpp
    ChannelManager.h
    RendererTables.h
    StereoSource.cpp
    StereoSource.h
    platform/HrirResampler.cpp
    platform/HrirResampler.h)

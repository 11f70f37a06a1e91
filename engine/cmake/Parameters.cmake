# Parameter tree, level scale, channel layouts and the nestable processing suspension
# (paths relative to engine/).
target_sources(sonoveil_engine_core PRIVATE
    ProcessingSuspender.cpp
    ProcessingSuspender.h
    SonoveilLayouts.cpp
    SonoveilLayouts.h
    SonoveilParameters.cpp
    SonoveilParameters.h)

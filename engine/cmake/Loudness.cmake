# EBU R128 loudness meter and its K-weighting filters (paths relative to engine/).
target_sources(sonoveil_engine_core PRIVATE
    Ebu128LoudnessMeter.cpp
    Ebu128LoudnessMeter.h)

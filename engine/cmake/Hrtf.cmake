# HRTF profiles: the SOFA store, read with libmysofa from memory (paths relative to engine/).
target_sources(sonoveil_engine_core PRIVATE
    SofaBuffer.cpp
    SofaBuffer.h)

pkg_check_modules(SONOVEIL_MYSOFA REQUIRED IMPORTED_TARGET GLOBAL libmysofa)
target_link_libraries(sonoveil_engine_core PRIVATE PkgConfig::SONOVEIL_MYSOFA)

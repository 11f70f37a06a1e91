# JUCE from Debian's packages, compiled from a copy of its module tree with one line patched.
#
# Why: Debian's JUCE 7.0.5 copies a DynamicChannelMapping (and with it a std::vector) by value in
# ClientBufferMapperData::setUpInputChannels (juce_audio_processors/format_types/
# juce_VST3Common.h: `const auto mapping = map[busIndex];`), so the VST3 wrapper allocates on
# the audio thread in every process call. The copy reads `const auto& mapping = map[busIndex];`,
# which changes nothing else. JUCE is compiled from source in any case, so the copy costs no
# extra compilation. This file is the only place the patch lives; drop it once the packaged
# JUCE no longer copies the mapping (configuring fails when the line is gone).
#
# The copy lives in <build>/juce/modules; a package config of the build's own (Debian's, pointed
# at the copy) is what find_package() reads, so the rest of the tree uses JUCE as before.

find_path(SONOVEIL_DEBIAN_JUCE_DIR JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 /usr/lib/cmake/JUCE-7.0.5
    NO_DEFAULT_PATH)
if(NOT SONOVEIL_DEBIAN_JUCE_DIR)
    message(FATAL_ERROR "Debian's JUCE 7.0.5 is not installed (scripts/setup.sh installs it)")
endif()

file(READ "${SONOVEIL_DEBIAN_JUCE_DIR}/JUCEConfig.cmake" _juce_config)
if(NOT _juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${SONOVEIL_DEBIAN_JUCE_DIR}/JUCEConfig.cmake names no module folder")
endif()
set(_juce_debian_modules "${CMAKE_MATCH_1}")
set(_juce_root "${CMAKE_BINARY_DIR}/juce")
set(_juce_copy "${_juce_root}/modules")
set(_juce_patched juce_audio_processors/format_types/juce_VST3Common.h)

# Writes `content` to `path` only when it differs, so that reconfiguring rebuilds nothing.
function(_sonoveil_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()

# file(COPY) skips files already copied (same time stamp), so reconfiguring is cheap.
file(COPY "${_juce_debian_modules}/" DESTINATION "${_juce_copy}"
     PATTERN juce_VST3Common.h EXCLUDE)

# sed (not CMake's string functions) keeps the header's CRLF line ends: one line changes.
set(_juce_old_line "const auto mapping = map[busIndex];")
file(STRINGS "${_juce_debian_modules}/${_juce_patched}" _juce_found REGEX "const auto mapping = map\\[busIndex\\];")
if(NOT _juce_found)
    message(FATAL_ERROR "${_juce_debian_modules}/${_juce_patched} no longer holds "
                        "`${_juce_old_line}`: check whether cmake/PatchedJuce.cmake is still needed")
endif()
execute_process(
    COMMAND sed "s/const auto mapping = map\\[busIndex\\];/const auto\\& mapping = map[busIndex];/"
            "${_juce_debian_modules}/${_juce_patched}"
    OUTPUT_FILE "${_juce_copy}/${_juce_patched}.new"
    COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${_juce_copy}/${_juce_patched}.new" "${_juce_copy}/${_juce_patched}" ONLY_IF_DIFFERENT)
file(REMOVE "${_juce_copy}/${_juce_patched}.new")

# Debian's package config, reading the copy; its helper files stay Debian's own.
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${SONOVEIL_DEBIAN_JUCE_DIR}" _juce_config "${_juce_config}")
string(REPLACE "${_juce_debian_modules}" "${_juce_copy}" _juce_config "${_juce_config}")
_sonoveil_write_if_changed("${_juce_root}/config/JUCEConfig.cmake" "${_juce_config}")
file(COPY "${SONOVEIL_DEBIAN_JUCE_DIR}/JUCEConfigVersion.cmake" DESTINATION "${_juce_root}/config")

# A build folder configured before this file existed has Debian's own folder cached in JUCE_DIR.
set(JUCE_DIR "${_juce_root}/config" CACHE PATH "JUCE's package config: the build's own" FORCE)
find_package(JUCE 7.0.5 CONFIG REQUIRED PATHS "${_juce_root}/config" NO_DEFAULT_PATH)

unset(_juce_config)
unset(_juce_found)
unset(_juce_old_line)
unset(_juce_debian_modules)
unset(_juce_root)
unset(_juce_copy)
unset(_juce_patched)

# JUCE from Debian's packages, compiled from a copy of its module tree with a few lines patched.
# JUCE is compiled from source in any case, so the copy costs no extra compilation. This file is
# the only place the patches live; each replaces a line that Debian's file must hold exactly once
# (configuring fails when it is gone: check then whether the patch is still needed).
#
# 1. Debian's JUCE 7.0.5 copies a DynamicChannelMapping (and with it a std::vector) by value in
#    ClientBufferMapperData::setUpInputChannels (juce_VST3Common.h), so the VST3 wrapper
#    allocates on the audio thread in every process call. The copy takes a reference.
#
# 2. An interface at rest should cost nothing while nobody sees it. Unpatched, on Linux:
#    - every window's refresh timer (juce_linux_Windowing.cpp) runs at the display's rate (100 Hz
#      when the X server gives none) for as long as the window exists, hidden or iconified. It
#      now runs only while the window's component is showing: it is set again when the window is
#      shown or hidden, and when the window manager changes the window's WM_STATE (iconified or
#      restored).
#    - iconifying by the window manager never reaches the components (only Windows reports it):
#      a WM_STATE change now goes through the same path as a move (juce_linux_XWindowSystem.cpp),
#      which tells the window of its minimising and its listeners of a change of visibility.
#    - a window manager's switch to another workspace unmaps the window without iconifying it,
#      and JUCE ignores the unmap, so the window went on as if showing. A window unmapped while
#      its component is visible now counts as minimised until it is mapped again (the peer's
#      isMinimised, juce_linux_Windowing.cpp), and the unmap and the map take the WM_STATE
#      change's path. An unmap that JUCE's own hiding makes is left alone (the component said
#      so itself, and a window shown again must show at once, before the server maps it), as is
#      one already undone when it arrives (hidden and shown again before the events came back).
#    - a text editor's caret blinks on a timer (juce_CaretComponent.cpp) even without keyboard
#      focus, when it never shows; it now runs only while the caret can show. The text editor
#      sets the caret again when it gains or loses focus, which starts or stops the timer.
#    - every text editor is a global mouse listener, and while one exists the desktop polls the
#      pointer ten times a second (juce_Desktop.cpp), even with every window hidden, when no
#      pointer move could reach a component. The poll now stops while no window shows; the
#      next mouse event over a window starts it again, as it always resets it.
#
# 3. With DISPLAY unset or empty, JUCE connects to ":0.0" (juce_linux_XWindowSystem.cpp): a
#    program started without a display then takes whatever display another session or test
#    serves there, and dies with it when it ends. No DISPLAY now means no display, as for any
#    Xlib program.
#
# 4. JUCE asks /usr/bin/gsettings for the scale factor and the theme (juce_linux_XWindowSystem.cpp)
#    and gives it 200 ms; on a busy machine the child was then left running, and unreaped, after
#    its reader had given up, and outlived the application. A child still running when its reader
#    gives up is now killed and reaped.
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

# Writes `content` to `path` only when it differs, so that reconfiguring rebuilds nothing.
function(_sonoveil_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()

# file(COPY) skips files already copied (same time stamp), so reconfiguring is cheap.
set(_juce_patched
    juce_audio_processors/format_types/juce_VST3Common.h
    juce_gui_basics/native/juce_linux_Windowing.cpp
    juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
    juce_gui_basics/keyboard/juce_CaretComponent.cpp
    juce_gui_basics/desktop/juce_Desktop.cpp)
set(_juce_excluded)
foreach(_juce_file IN LISTS _juce_patched)
    get_filename_component(_juce_name "${_juce_file}" NAME)
    list(APPEND _juce_excluded PATTERN "${_juce_name}" EXCLUDE)
endforeach()
file(COPY "${_juce_debian_modules}/" DESTINATION "${_juce_copy}" ${_juce_excluded})

# Writes Debian's `relative` into the copy with the texts in the variables named by the remaining
# arguments replaced (old, new, old, new...; each old text found exactly once). Perl replaces
# literally and keeps the files' CRLF line ends, which CMake's file(READ) would drop.
function(_sonoveil_patch_juce relative)
    set(source "${_juce_debian_modules}/${relative}")
    set(target "${_juce_copy}/${relative}")
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 1 ${last} 2)
        math(EXPR j "${i} + 1")
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env "OLD=${${ARGV${i}}}" "NEW=${${ARGV${j}}}"
                    perl -0777 -pe "\$n = s/\\Q\$ENV{OLD}\\E/\$ENV{NEW}/g; \$n == 1 or die"
            INPUT_FILE "${source}"
            OUTPUT_FILE "${target}.step${i}"
            RESULT_VARIABLE failed
            ERROR_QUIET)
        if(failed)
            message(FATAL_ERROR "${source} no longer holds `${${ARGV${i}}}` once: "
                                "check whether cmake/PatchedJuce.cmake is still needed")
        endif()
        set(source "${target}.step${i}")
    endforeach()
    file(COPY_FILE "${source}" "${target}" ONLY_IF_DIFFERENT)
    file(GLOB steps "${target}.step*")
    file(REMOVE ${steps})
endfunction()

set(_old_mapping "const auto mapping = map[busIndex];")
set(_new_mapping "const auto& mapping = map[busIndex];")
_sonoveil_patch_juce(juce_audio_processors/format_types/juce_VST3Common.h _old_mapping _new_mapping)

set(_old_visible "        XWindowSystem::getInstance()->setVisible (windowH, shouldBeVisible);\r\n")
set(_new_visible "        XWindowSystem::getInstance()->setVisible (windowH, shouldBeVisible);\r\n        updateVBlankTimer();\r\n")
set(_old_vblank "        if (auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (bounds))\r\n")
set(_new_vblank "        if (! component.isShowing())\r\n            vBlankManager.stopTimer();\r\n        else if (auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (bounds))\r\n")
set(_old_minimised "        return XWindowSystem::getInstance()->isMinimised (windowH);\r\n    }\r\n")
set(_new_minimised "        return unmappedWhileVisible || XWindowSystem::getInstance()->isMinimised (windowH);\r\n    }\r\n\r\n    bool unmappedWhileVisible = false;\r\n")
_sonoveil_patch_juce(juce_gui_basics/native/juce_linux_Windowing.cpp _old_visible _new_visible _old_vblank _new_vblank
                     _old_minimised _new_minimised)

set(_old_frame "    if (event.atom == XWindowSystemUtilities::Atoms::getIfExists (display, \"_NET_FRAME_EXTENTS\"))\r\n")
set(_new_frame "    if (event.atom == atoms.state)\r\n        handleGravityNotify (peer);\r\n\r\n${_old_frame}")
set(_old_unmap "        case DestroyNotify:\r\n        case UnmapNotify:\r\n            break;\r\n\r\n        case MapNotify:\r\n            peer->handleBroughtToFront();\r\n")
set(_new_unmap "        case DestroyNotify:\r\n            break;\r\n\r\n        case UnmapNotify:\r\n        {\r\n            const auto stillUnmapped = [&]\r\n            {\r\n                XWindowAttributes atts;\r\n                XWindowSystemUtilities::ScopedXLock xLock;\r\n                return X11Symbols::getInstance()->xGetWindowAttributes (display, event.xunmap.window, &atts)\r\n                       && atts.map_state == IsUnmapped;\r\n            };\r\n\r\n            if (peer->getComponent().isVisible() && stillUnmapped())\r\n            {\r\n                peer->unmappedWhileVisible = true;\r\n                handleGravityNotify (peer);\r\n            }\r\n\r\n            break;\r\n        }\r\n\r\n        case MapNotify:\r\n            if (std::exchange (peer->unmappedWhileVisible, false))\r\n                handleGravityNotify (peer);\r\n\r\n            peer->handleBroughtToFront();\r\n")
set(_old_display "    if (displayName.isEmpty())\r\n        displayName = \":0.0\";\r\n")
set(_new_display "    if (displayName.isEmpty())\r\n        return false;\r\n")
set(_old_reaped "namespace juce\r\n{\r\n")
set(_new_reaped "${_old_reaped}\r\n// gsettings still running when its reader stops waiting is ended, not left behind.\r\nstruct ReapedGsettingsProcess : ChildProcess\r\n{\r\n    ~ReapedGsettingsProcess()\r\n    {\r\n        if (isRunning())\r\n        {\r\n            kill();\r\n            waitForProcessToFinish (-1);\r\n        }\r\n    }\r\n};\r\n")
set(_old_scale "            // Other gnome based distros now use gsettings for a global scale factor\r\n            ChildProcess gsettings;\r\n")
set(_new_scale "            // Other gnome based distros now use gsettings for a global scale factor\r\n            ReapedGsettingsProcess gsettings;\r\n")
set(_old_theme "        ChildProcess gsettings;\r\n\r\n        if (File (\"/usr/bin/gsettings\").existsAsFile()\r\n")
set(_new_theme "        ReapedGsettingsProcess gsettings;\r\n\r\n        if (File (\"/usr/bin/gsettings\").existsAsFile()\r\n")
_sonoveil_patch_juce(juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp _old_frame _new_frame _old_unmap _new_unmap
                     _old_display _new_display _old_reaped _new_reaped _old_scale _new_scale _old_theme _new_theme)

set(_old_caret "    startTimer (380);\r\n")
set(_new_caret "    if (shouldBeShown())\r\n        startTimer (380);\r\n    else\r\n        stopTimer();\r\n")
_sonoveil_patch_juce(juce_gui_basics/keyboard/juce_CaretComponent.cpp _old_caret _new_caret)

set(_old_poll "    if (lastFakeMouseMove != getMousePositionFloat())\r\n")
set(_new_poll "    if (std::none_of (desktopComponents.begin(), desktopComponents.end(), [] (Component* c) { return c->isShowing(); }))\r\n        stopTimer();\r\n    else if (lastFakeMouseMove != getMousePositionFloat())\r\n")
_sonoveil_patch_juce(juce_gui_basics/desktop/juce_Desktop.cpp _old_poll _new_poll)

# Debian's package config, reading the copy; its helper files stay Debian's own.
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${SONOVEIL_DEBIAN_JUCE_DIR}" _juce_config "${_juce_config}")
string(REPLACE "${_juce_debian_modules}" "${_juce_copy}" _juce_config "${_juce_config}")
_sonoveil_write_if_changed("${_juce_root}/config/JUCEConfig.cmake" "${_juce_config}")
file(COPY "${SONOVEIL_DEBIAN_JUCE_DIR}/JUCEConfigVersion.cmake" DESTINATION "${_juce_root}/config")

# A build folder configured before this file existed has Debian's own folder cached in JUCE_DIR.
set(JUCE_DIR "${_juce_root}/config" CACHE PATH "JUCE's package config: the build's own" FORCE)
find_package(JUCE 7.0.5 CONFIG REQUIRED PATHS "${_juce_root}/config" NO_DEFAULT_PATH)

unset(_juce_config)
unset(_juce_debian_modules)
unset(_juce_root)
unset(_juce_copy)
unset(_juce_patched)
unset(_juce_excluded)
unset(_juce_file)
unset(_juce_name)
foreach(_juce_text mapping visible vblank minimised frame unmap display reaped scale theme caret poll)
    unset(_old_${_juce_text})
    unset(_new_${_juce_text})
endforeach()

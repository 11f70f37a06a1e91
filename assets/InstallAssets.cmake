# Copies the asset library into the program folder of the user who runs it:
# $XDG_DATA_HOME (when absolute, else ~/.local/share) + "/Application Support/Sabrel/Sonoveil/DorianKessel/".
# Folders it creates are readable by their owner only, like every folder the program makes there;
# the library is written owner-only. It is replaced by a rename, never rewritten in place, so a
# host that has the old library loaded keeps an intact mapping.
#
# usage: cmake -DASSET_LIBRARY=<path of libDorianKesselSonoveil.so> -P InstallAssets.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ASSET_LIBRARY OR NOT EXISTS "${ASSET_LIBRARY}")
    message(FATAL_ERROR "ASSET_LIBRARY must name the built asset library")
endif()

set(folder "$ENV{XDG_DATA_HOME}")
if(NOT IS_ABSOLUTE "${folder}")
    if("$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "Neither XDG_DATA_HOME nor HOME is set")
    endif()
    set(folder "$ENV{HOME}/.local/share")
endif()

foreach(part IN ITEMS "" "Application Support" "Sabrel" "Sonoveil" "DorianKessel")
    if(NOT part STREQUAL "")
        set(folder "${folder}/${part}")
    endif()
    if(NOT IS_DIRECTORY "${folder}")
        file(MAKE_DIRECTORY "${folder}")
        file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
endforeach()

get_filename_component(name "${ASSET_LIBRARY}" NAME)
set(temporary "${folder}/.${name}.part")
file(COPY_FILE "${ASSET_LIBRARY}" "${temporary}")
file(CHMOD "${temporary}" PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME "${temporary}" "${folder}/${name}")
message(STATUS "Installed ${name} in ${folder}/")

#pragma once

#include <juce_core/juce_core.h>

namespace corvex
{
    /** One user's record as copied out of the account store: a snapshot that later changes of
        the store do not touch. Each field mirrors the record key of the same name; a key the
        record lacks gives an empty text, 0 or false. */
    struct UserData
    {
        juce::String profileName;
        juce::String localMachineId;
        juce::String timestamp;
        int hrtf_requested = 0;
        int hrtf_status_code = 0;
        int hrtf_return_code = 0;
        juce::String hrtf_message;
        juce::String hrtf_id;
        juce::String hrtf_url;
        juce::String img_id;
        juce::String halvern_id;
        juce::String software_update_message;
        juce::String release_notes;
        juce::String download_url;
        juce::String latest_release_version;
        int software_update_status_code = 0;
        int software_update_return_code = 0;
        juce::String halvern_update_message;
        int halvern_update_status_code = 0;
        int halvern_update_return_code = 0;
        int qr_status_code = 0;
        int qr_return_code = 0;
        bool isFirstTimeUser = false;
        bool softwareUpdateShown = false;
        bool hrtfUpdateShownID = false;
        juce::String softwareUpdateShownVersion;
        juce::String exec_id;
        juce::String current_version;
        bool force_download = false;
        bool isForceDownloadShown = false;
        bool force_update = false;
        juce::String userPrograms;
        bool isGenericMode = false;
        juce::String id;
        juce::String name;
        int generic_hrtf_update_status_code = 0;
        int generic_hrtf_update_return_code = 0;
    };

    /** The update notices a user's record calls for. */
    struct UserStatus
    {
        /** A newer personalised or generic profile is waiting, or the first one is. */
        bool profileUpdatePending = false;
        bool softwareUpdateAvailable = false;
        /** The service refuses this program version until it is updated. */
        bool softwareUpdateForced = false;
    };
}

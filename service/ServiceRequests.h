#pragma once

#include "service/UserData.h"

#include <juce_core/juce_core.h>
#include <memory>

/** Requests to the maker's HTTPS JSON service and downloads of the files its answers name.
    Every call is synchronous, keeps no state and blocks its thread until the answer is read or
    the connection fails; call them from worker threads only, never from the audio thread.
    No exception leaves them: a failure is a void answer or an empty block. */
namespace corvex
{
    /** Where requests go and how they are bounded; read at the start of every request. */
    struct ServiceSettings
    {
        /** https origin without a path; empty means the build's service origin. */
        juce::String origin;

        /** Certificate authorities to trust instead of the system's (tests); none: the system's. */
        juce::File certificateAuthorityFile;

        /** Connection set-up, and any later stretch without data, of requests and downloads. */
        int timeoutMs = 60000;

        /** The whole of one request, however steadily the service trickles its answer. */
        int requestDeadlineMs = 60000;

        /** The whole of one download attempt: files run to hundreds of megabytes. */
        int downloadDeadlineMs = 600000;

        size_t maximumAnswerBytes = 8 * 1024 * 1024;

        /** Bound of one download, all its attempts together (profiles and EQ libraries are the
            largest files). */
        size_t maximumDownloadBytes = 256 * 1024 * 1024;
    };

    ServiceSettings getServiceSettings();

    /** Replaces the settings for every later request, on any thread. */
    void setServiceSettings (const ServiceSettings& settings);

    /** The client name sent as "client_name" with every request. */
    juce::String getClientName();

    /** Opens one request to the service origin + "/" + the sub-path (query included) with the
        service's headers; `statusCode` receives the HTTP status. Returns the answer's body as a
        stream, or nothing when no whole answer came. */
    std::unique_ptr<juce::InputStream> getInputStream (const juce::String& subPathWithClientName,
                                                       const juce::String& body,
                                                       int* statusCode,
                                                       bool post);

    /** Sends the body to the endpoint (sub-path ending with "client_name=") and returns the
        parsed JSON answer; void when no answer came (no connection, a refused certificate, a
        time-out, a cut answer). An answer object without "status_code" gets the HTTP status
        under that name. An answer that came but cannot be used (not a JSON object, or longer
        than the client takes) is a server error: a stand-in object holding only "status_code",
        the HTTP status when it is an error status, else `unusableAnswerStatus`, which
        `isStandInAnswer` tells apart. The last argument has no effect. */
    juce::var callEndpoint (const juce::String& endpoint, const juce::String& body, bool post, bool reserved);

    /** Whether an answer of `callEndpoint` is its stand-in for an answer that could not be used:
        it says what went wrong, but holds nothing to keep. */
    bool isStandInAnswer (const juce::var& answer);

    /** Builds the request body from the flags and the record (members in the service's order:
        client key, product, user, device, credential, profile info, software check, update,
        generic profile, generic and personalised update checks) and sends it. */
    juce::var callEndpoint (const juce::String& endpoint,
                            const juce::String& userId,
                            const juce::String& oneTimePassword,
                            bool device,
                            bool credential,
                            bool hrtfInfo,
                            bool softwareUpdate,
                            bool update,
                            const UserData& record,
                            bool post,
                            bool generic);

    /** The body of the headphone-list request, written by the JSON writer so that no value can
        change its structure. */
    juce::String getResourcesBody (const juce::String& userId, const juce::String& headphonesVersion);

    // Members of the request body; each returns a new object.
    juce::var getProductInfo();
    juce::var getUserInfo (const juce::String& userId, const juce::String& oneTimePassword);
    juce::var getDeviceInfo();
    juce::var getCredentialInfo();
    juce::var getEnable();
    juce::var getSoftwareUpdateCheck();
    juce::var getUpdateInfo();
    juce::var getGenericHrtfUpdateCheck (const UserData& record);
    juce::var getGenericHrtfUpdateCheckParams (const UserData& record);
    juce::var getHalvernUpdateCheck (const UserData& record);
    juce::var getHalvernUpdateCheckParams (const UserData& record);

    /** How the last attempt of a download ended, for telling the user what went wrong. */
    struct DownloadReport
    {
        enum class Outcome
        {
            /** The file came with a success status and ended where it said it would, or said
                nothing of its length; whether it is whole is `downloadSucceeded`'s to say. */
            received,
            /** No answer came, or the connection broke off in the middle of the file: as far as
                anyone can tell, the way to the server failed. */
            noAnswer,
            /** The server answered with an error status (400 and above) instead of the file. */
            errorStatus,
            /** What came is no whole file: the server ended it before the length it announced,
                it was longer than the client takes, or the answer was neither the file nor an
                error. */
            incomplete
        };

        Outcome outcome = Outcome::noAnswer;

        /** The HTTP status of the last answer; 0 when none came. */
        int status = 0;

        /** The request id ("exec_id") that an error answer carried, read as the service's
            answers are read; empty when it carried none (a server's or a proxy's own page). */
        juce::String execId;
    };

    /** Downloads a file named by an answer with a plain GET. An "http://" address is rewritten
        to "https://" in `url` itself. Does nothing when `length` is above 0. A download that
        opens without announcing a length is tried up to five times, one that cannot be opened
        (no connection, an error status) once. `length` receives the last announced length (-1
        for none); the download succeeded only when it is above 0 and equals the block's size,
        which the caller checks. `report` receives how the last attempt ended. */
    juce::MemoryBlock downloadToMemoryBlock (juce::String& url, int& length, DownloadReport& report);

    /** The same, for a caller that needs no more than the bytes. */
    juce::MemoryBlock downloadToMemoryBlock (juce::String& url, int& length);

    /** Whether a download of `downloadToMemoryBlock` is whole: an announced length above 0
        that equals the block's size. */
    bool downloadSucceeded (const juce::MemoryBlock& block, int length) noexcept;

    /** The status given to an answer that came with a success status but cannot be read. */
    inline constexpr int unusableAnswerStatus = 502;

    /** The status check, asked by the background sync and by the onboarding's workers. */
    inline constexpr const char* statusEndpoint = "status-check/v1.0?client_name=";
}

/** Reads the four values every answer carries ("exec_id", "status_code", "return_code",
    "message"; an absent member reads as empty or 0) and returns the answer's object. When the
    answer is no object, writes nothing and returns null, so codes preset to -1 stay -1. */
juce::DynamicObject* handleResponse (const juce::var& answer,
                                     juce::String& execId,
                                     int& statusCode,
                                     int& returnCode,
                                     juce::String& message);

/** Whether the hosting process runs in an application sandbox; never on this platform. */
bool isHostSandboxed();

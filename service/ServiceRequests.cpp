/*
 * Talks to the service over HTTPS through performHttpsRequest. sendToService builds each request
 * from a copy of the shared settings, and callEndpoint adds the escaped client name and turns the
 * reply into a JSON object through readAnswer. The get* helpers assemble request bodies as nested
 * DynamicObjects, written out by the JSON writer in insertion order. downloadToMemoryBlock fetches
 * files with plain GETs, appending bytes over repeated attempts while no length is announced, and
 * reportOf classifies each attempt. The settings are one static object guarded by a mutex; each
 * request copies them once, so a concurrent setServiceSettings affects only later requests.
 */
#include "service/ServiceRequests.h"
#include "identity/SabrelAPI.h"
#include "service/platform/HttpsClient.h"

#include <SonoveilSettings.h>

#include <mutex>

namespace corvex
{
namespace
{
    constexpr const char* clientName = "dorian_kessel";
    constexpr const char* productName = "DorianKesselSurroundStudio";
    constexpr const char* requestHeaders = "User-Agent: sabrel_halvern\nContent-Type: application/json\nAccept-Encoding: gzip, deflate";
    constexpr int maximumRedirects = 5;
    constexpr int maximumDownloadAttempts = 5;

    std::mutex settingsLock;

    // A function-local static, created on first use; it is only touched under settingsLock,
    // through the getter and setter below.
    ServiceSettings& sharedSettings()
    {
        static ServiceSettings settings;
        return settings;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The var returned below takes shared ownership of the object, so nothing is deleted by
        // hand. A repeated name overwrites its earlier value.
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            object->setProperty (name, value);

        return juce::var (object);
    }

    juce::String toJsonText (const juce::var& object)
    {
        // Written over several lines, with numbers to at most 15 decimal places.
        return juce::JSON::toString (object, false, 15);
    }

    // Fields common to service calls and downloads; each caller sets its own deadline and size
    // bound.
    sonoveil::platform::HttpsRequest makeRequest (const ServiceSettings& settings, const juce::String& url)
    {
        sonoveil::platform::HttpsRequest request;
        request.url = url;
        request.timeoutMs = settings.timeoutMs;
        request.maximumRedirects = maximumRedirects;
        request.certificateAuthorityFile = settings.certificateAuthorityFile;
        return request;
    }
}

ServiceSettings getServiceSettings()
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    // Returns a copy, so a request holds no lock while it waits on the network.
    return sharedSettings();
}

void setServiceSettings (const ServiceSettings& settings)
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    sharedSettings() = settings;
}

juce::String getClientName()
{
    return clientName;
}

namespace
{
    /** The type of the stand-in for an answer that came but could not be used. */
    class StandInAnswer final : public juce::DynamicObject {};

    sonoveil::platform::HttpsResponse sendToService (const juce::String& subPathWithClientName, const juce::String& body, bool post)
    {
        const auto settings = getServiceSettings();
        const auto origin = settings.origin.isNotEmpty() ? settings.origin : juce::String (sonoveil::settings::serviceOrigin);

        // Trailing slashes are trimmed so that an origin ending in "/" still yields exactly one
        // "/" before the sub-path.
        auto request = makeRequest (settings, origin.trimCharactersAtEnd ("/") + "/" + subPathWithClientName);
        request.deadlineMs = settings.requestDeadlineMs;
        request.method = post ? "POST" : "GET";
        request.body = body;
        request.extraHeaders = requestHeaders;
        request.maximumBytes = settings.maximumAnswerBytes;

        return sonoveil::platform::performHttpsRequest (request);
    }
}

std::unique_ptr<juce::InputStream> getInputStream (const juce::String& subPathWithClientName,
                                                   const juce::String& body,
                                                   int* statusCode,
                                                   bool post)
{
    auto response = sendToService (subPathWithClientName, body, post);

    // The status is written even when the body is then rejected, so a caller can still tell a 404
    // from a cut connection.
    if (statusCode != nullptr)
        *statusCode = response.statusCode;

    // A body that broke off would parse as something it is not.
    if (response.outcome != sonoveil::platform::HttpsResponse::Outcome::complete)
        return {};

    return std::make_unique<juce::MemoryInputStream> (std::move (response.body));
}

bool isStandInAnswer (const juce::var& answer)
{
    return dynamic_cast<const StandInAnswer*> (answer.getDynamicObject()) != nullptr;
}

namespace
{
    /** An answer of the service as the client reads it (see `callEndpoint`): void when no whole
        answer came, else its JSON object, or the stand-in for an answer that cannot be used. */
    juce::var readAnswer (const sonoveil::platform::HttpsResponse& response)
    {
        using Outcome = sonoveil::platform::HttpsResponse::Outcome;

        // A body that broke off would parse as something it is not.
        if (response.outcome != Outcome::complete && response.outcome != Outcome::tooLong)
            return {};

        auto answer = response.outcome == Outcome::complete ? juce::JSON::parse (juce::String::createStringFromData (response.body.getData(), static_cast<int> (response.body.getSize()))) : juce::var();

        if (answer.getDynamicObject() == nullptr)
        {
            // The service was reached and answered with something else (a proxy's error page,
            // garbage, a flood): a fault of the server, not of the user's connection.
            auto* standIn = new StandInAnswer();
            standIn->setProperty ("status_code", response.statusCode >= 400 ? response.statusCode : unusableAnswerStatus);
            return juce::var (standIn);
        }

        // A "status_code" sent by the service itself is kept over the HTTP status.
        if (auto* object = answer.getDynamicObject(); ! object->hasProperty ("status_code"))
            object->setProperty ("status_code", response.statusCode);

        return answer;
    }
}

// The endpoint is expected to end with "client_name=", so the escaped name becomes that
// parameter's value. The last argument is ignored.
juce::var callEndpoint (const juce::String& endpoint, const juce::String& body, bool post, bool)
{
    // The client name is query text; encoded, no value can add parameters or change the path.
    return readAnswer (sendToService (endpoint + juce::URL::addEscapeChars (clientName, true), body, post));
}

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
                        bool generic)
{
    auto* body = new juce::DynamicObject();
    // The var owns the object from this point, so it is released whichever way the function
    // returns.
    const juce::var bodyVar (body);

    // Members are set in the order the service expects; the JSON writer keeps insertion order.
    body->setProperty ("client_key", sonoveil::settings::clientKey);
    body->setProperty ("product_info", getProductInfo());

    if (userId.isNotEmpty())
        body->setProperty ("user_info", getUserInfo (userId, oneTimePassword));

    if (device)
        body->setProperty ("device_info", getDeviceInfo());

    if (credential)
        body->setProperty ("cred_info", getCredentialInfo());

    if (hrtfInfo)
        body->setProperty ("user_hrtf_info_fetch", getEnable());

    if (softwareUpdate)
        body->setProperty ("software_update_check", getSoftwareUpdateCheck());

    if (update)
        body->setProperty ("update_info", getUpdateInfo());

    // The generic profile is only requested together with update info.
    if (update && generic)
        body->setProperty ("send_generic_hrtf", 1);

    // Each update check is sent only when the record holds the id it reports.
    if (record.id.isNotEmpty())
        body->setProperty ("generic_hrtf_update_check", getGenericHrtfUpdateCheck (record));

    if (record.img_id.isNotEmpty())
        body->setProperty ("halvern_update_check", getHalvernUpdateCheck (record));

    return callEndpoint (endpoint, toJsonText (bodyVar), post, false);
}

juce::String getResourcesBody (const juce::String& userId, const juce::String& headphonesVersion)
{
    // The language is always sent as "en".
    const auto body = makeObject ({
        { "client_key", sonoveil::settings::clientKey },
        { "product_info", getProductInfo() },
        { "device_info", getDeviceInfo() },
        { "user_info", makeObject ({ { "user_id", userId }, { "user_language", "en" } }) },
        { "resource_info",
          makeObject ({ { "static_file_info",
                          makeObject ({ { "current_version", makeObject ({ { "headphones", headphonesVersion } }) } }) } }) },
    });

    return toJsonText (body);
}

juce::var getProductInfo()
{
    return makeObject ({ { "product_name", productName }, { "product_version", sonoveil::settings::productVersion } });
}

juce::var getUserInfo (const juce::String& userId, const juce::String& oneTimePassword)
{
    auto info = makeObject ({ { "user_id", userId } });

    // "otp" is left out entirely when no password is given.
    if (oneTimePassword.isNotEmpty())
        info.getDynamicObject()->setProperty ("otp", oneTimePassword);

    return info;
}

juce::var getDeviceInfo()
{
    return makeObject ({ { "device_id", getLocalMachineID() } });
}

juce::var getCredentialInfo()
{
    return makeObject ({ { "type", "otp" } });
}

juce::var getEnable()
{
    return makeObject ({ { "enable", 1 } });
}

juce::var getSoftwareUpdateCheck()
{
    return makeObject ({ { "enable", 1 },
                         { "product_name", productName },
                         { "product_version", sonoveil::settings::productVersion } });
}

juce::var getUpdateInfo()
{
    return makeObject ({ { "update", 1 } });
}

juce::var getGenericHrtfUpdateCheck (const UserData& record)
{
    return makeObject ({ { "enable", 1 }, { "params", getGenericHrtfUpdateCheckParams (record) } });
}

juce::var getGenericHrtfUpdateCheckParams (const UserData& record)
{
    return makeObject ({ { "current_generic_hrtf_id", record.id } });
}

juce::var getHalvernUpdateCheck (const UserData& record)
{
    return makeObject ({ { "enable", 1 }, { "params", getHalvernUpdateCheckParams (record) } });
}

juce::var getHalvernUpdateCheckParams (const UserData& record)
{
    return makeObject ({ { "current_halvern_id", record.halvern_id },
                         { "current_hrtf_id", record.hrtf_id },
                         { "current_img_id", record.img_id } });
}

namespace
{
    DownloadReport reportOf (const sonoveil::platform::HttpsResponse& response)
    {
        using Outcome = sonoveil::platform::HttpsResponse::Outcome;

        DownloadReport report;
        report.status = response.statusCode;

        // A failed or interrupted transfer counts as no answer, even when a status line arrived.
        if (response.outcome == Outcome::failed || response.outcome == Outcome::interrupted)
        {
            report.outcome = DownloadReport::Outcome::noAnswer;
        }
        else if (response.statusCode >= 400)
        {
            // The page about the failure is read as the service's answers are, for its request id.
            report.outcome = DownloadReport::Outcome::errorStatus;
            // Only the request id is kept; the other values are read into locals and discarded.
            int status = -1, returnCode = -1;
            juce::String message;
            handleResponse (readAnswer (response), report.execId, status, returnCode, message);
        }
        else if (response.outcome == Outcome::complete && response.statusCode >= 200 && response.statusCode <= 299)
        {
            report.outcome = DownloadReport::Outcome::received;
        }
        else
        {
            report.outcome = DownloadReport::Outcome::incomplete;
        }

        return report;
    }
}

juce::MemoryBlock downloadToMemoryBlock (juce::String& url, int& length)
{
    DownloadReport report;
    return downloadToMemoryBlock (url, length, report);
}

juce::MemoryBlock downloadToMemoryBlock (juce::String& url, int& length, DownloadReport& report)
{
    juce::MemoryBlock result;

    if (url.startsWith ("http://"))
        url = "https" + url.substring (4);

    // A positive length on entry means the caller already has the file: no request is made and an
    // empty block is returned.
    if (length > 0)
        return result;

    const auto settings = getServiceSettings();

    for (int attempt = 0; attempt < maximumDownloadAttempts && result.getSize() < settings.maximumDownloadBytes; ++attempt)
    {
        auto request = makeRequest (settings, url);
        request.deadlineMs = settings.downloadDeadlineMs;
        // Each attempt may only fill what earlier attempts left of the total bound.
        request.maximumBytes = settings.maximumDownloadBytes - result.getSize();

        const auto response = sonoveil::platform::performHttpsRequest (request);
        // The report is overwritten on every attempt, so it describes only the last one.
        report = reportOf (response);

        // An error status is a page about the failure, never the file.
        if (response.outcome == sonoveil::platform::HttpsResponse::Outcome::failed
            || response.outcome == sonoveil::platform::HttpsResponse::Outcome::tooLong
            || response.statusCode < 200 || response.statusCode > 299)
            break;

        // Clamped to [-1, INT_MAX]; -1 means no length was announced.
        length = static_cast<int> (juce::jlimit<juce::int64> (-1, std::numeric_limits<int>::max(), response.reportedLength));

        // An announced length of 0 adds nothing.
        if (length != 0)
            result.append (response.body.getData(), response.body.getSize());

        // A known length ends the loop. Without one, the next attempt appends its bytes after
        // those already received.
        if (length > 0)
            break;
    }

    return result;
}

bool downloadSucceeded (const juce::MemoryBlock& block, int length) noexcept
{
    // Example: length 30 with a 30-byte block is whole; length -1, or a 40-byte block, is not.
    return length > 0 && static_cast<size_t> (length) == block.getSize();
}
}

juce::DynamicObject* handleResponse (const juce::var& answer,
                                     juce::String& execId,
                                     int& statusCode,
                                     int& returnCode,
                                     juce::String& message)
{
    auto* object = answer.getDynamicObject();

    // A non-object answer writes nothing, so values preset by the caller survive.
    if (object == nullptr)
        return nullptr;

    execId = object->getProperty ("exec_id").toString();
    // An absent member is a void var, which converts to 0.
    statusCode = static_cast<int> (object->getProperty ("status_code"));
    returnCode = static_cast<int> (object->getProperty ("return_code"));
    message = object->getProperty ("message").toString();
    return object;
}

bool isHostSandboxed()
{
    // Always false: no sandbox check is made.
    return false;
}

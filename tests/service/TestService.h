#pragma once

#include "service/ServiceRequests.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
    /** Lets test failures show the texts of a StringArray. */
    inline void PrintTo (const StringArray& strings, std::ostream* stream)
    {
        *stream << "{ " << strings.joinIntoString (" | ") << " }";
    }
}

namespace sonoveil::test
{
    /** The local stand-in for the maker's service (test_service.py), started on 127.0.0.1 with
        a certificate authority made for this run, and driven through its stdin. It exits when
        this object closes its stdin, and by itself when the test process dies. */
    class TestService
    {
    public:
        /** With `rogueCertificate` the server shows a certificate of an authority the client
            does not trust. */
        explicit TestService (bool rogueCertificate = false);
        ~TestService();

        bool isRunning() const noexcept { return processId > 0 && port > 0; }

        /** "https://127.0.0.1:<port>" */
        juce::String getOrigin() const;

        /** "http://127.0.0.1:<port>" of the plain listener, which should never be reached. */
        juce::String getPlainOrigin() const;

        int getPort() const noexcept { return port; }

        /** The authority that signed the (non-rogue) server certificate. */
        juce::File getAuthorityFile() const { return authorityFile; }

        /** Answers for a path (no query): each request takes the next one, the last one stays.
            `answersJson` is one answer object or a list of them (see test_service.py). */
        void setAnswers (const juce::String& path, const juce::String& answersJson);

        /** Every request received since the last reset, oldest first: objects with "method",
            "scheme", "path", "query", "headers" (list of [name, value]) and "body". */
        juce::Array<juce::var> getRequests();

        /** The requests to one path. */
        juce::Array<juce::var> getRequests (const juce::String& path);

        void reset();

        /** Client settings that send every request to this service and trust its authority.
            Defined here, like ScopedServiceSettings, so that a program without the service
            client (the VST3 hosting test, which reaches the client only through the bundle)
            can run the service too. */
        corvex::ServiceSettings makeClientSettings (int timeoutMs = 5000) const
        {
            corvex::ServiceSettings settings;
            settings.origin = getOrigin();
            settings.certificateAuthorityFile = authorityFile;
            settings.timeoutMs = timeoutMs;
            return settings;
        }

    private:
        juce::var command (const juce::var& request);
        bool writeLine (const juce::String& line);
        juce::String readLine (int timeoutMs);

        juce::File folder;
        juce::File authorityFile;
        int processId = -1;
        int toService = -1;
        int fromService = -1;
        std::string pending;
        int port = 0;
        int plainPort = 0;

        JUCE_DECLARE_NON_COPYABLE (TestService)
    };

    /** Points the service client at a test service for the life of the object, then restores
        the defaults. */
    class ScopedServiceSettings
    {
    public:
        explicit ScopedServiceSettings (const corvex::ServiceSettings& settings)
            : previous (corvex::getServiceSettings())
        {
            corvex::setServiceSettings (settings);
        }

        ~ScopedServiceSettings() { corvex::setServiceSettings (previous); }

    private:
        corvex::ServiceSettings previous;
    };

    /** A 127.0.0.1 port on which nothing listens. */
    int findClosedPort();

    /** The value of a header (case-insensitive name) of a recorded request; empty when absent. */
    juce::String headerOf (const juce::var& request, const juce::String& name);

    /** The names of an object's members in their order. */
    juce::StringArray memberNames (const juce::var& object);
}

/*
 * Runs a Python test service as a child process and talks to it in lines of JSON over two pipes.
 * The constructor spawns the script with its stdin and stdout tied to the pipes, then reads a
 * first line giving the HTTPS port, the plain port and the authority file. The destructor closes
 * the service's input, waits about five seconds for it to exit before killing it, then deletes its
 * folder. setAnswers, getRequests and reset each send one command object and wait for one reply
 * line; readLine keeps bytes past a newline in pending for the next call.
 */
#include "TestService.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonoveil::test
{
namespace
{
    // Guards against a service that hangs, not measures: a service that fails ends, and its
    // closed pipe ends the wait at once. A busy machine may keep a healthy one waiting long.
    constexpr int startTimeoutMs = 120000;
    constexpr int replyTimeoutMs = 60000;
}

TestService::TestService (bool rogueCertificate)
    : folder (sonoveil::test::makeTemporaryFolder ("sonoveil-service"))
{
    // A write to a service that has gone must fail the test, not end the process.
    std::signal (SIGPIPE, SIG_IGN);

    int input[2] = { -1, -1 };
    int output[2] = { -1, -1 };

    // O_CLOEXEC keeps these ends out of the child except the two dup2'd onto stdin and stdout,
    // which dup2 leaves open; otherwise the child would hold the write end of its own input and
    // closing toService would never give it end of file.
    if (pipe2 (input, O_CLOEXEC) != 0 || pipe2 (output, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipes for the test service";
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // input[0] becomes the child's stdin and output[1] its stdout.
    posix_spawn_file_actions_adddup2 (&actions, input[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, output[1], 1);

    const auto script = getSourceFolder().getChildFile ("tests/service/test_service.py").getFullPathName().toStdString();
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto python = getPython().getFullPathName().toStdString();
    // The interpreter's own path goes first as argv[0], followed by the script and the folder it
    // works in.
    std::vector<std::string> arguments { python, script, folderPath };

    if (rogueCertificate)
        arguments.emplace_back ("--rogue");

    arguments.emplace_back ("--certificates");
    arguments.emplace_back (getBuildFolder().getChildFile ("tests/test-service-certificates").getFullPathName().toStdString());

    std::vector<char*> argv;

    // data() yields the non-const char* that posix_spawn wants; the strings outlive the call as
    // locals.
    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid_t pid = -1;
    const auto spawned = posix_spawn (&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent drops the child's ends so that when the child exits, reads on fromService see end
    // of file at once instead of waiting out the timeout.
    close (input[0]);
    close (output[1]);
    // Kept even when spawning failed, so the destructor still closes both.
    toService = input[1];
    fromService = output[0];

    if (spawned != 0)
    {
        ADD_FAILURE() << "could not start " << python << " for the test service";
        return;
    }

    processId = pid;
    const auto started = juce::JSON::parse (readLine (startTimeoutMs));
    // Missing properties give port 0 and an empty path; an empty or unparsable first line leaves
    // all three so.
    port = static_cast<int> (started.getProperty ("port", 0));
    plainPort = static_cast<int> (started.getProperty ("plain_port", 0));
    authorityFile = juce::File (started.getProperty ("ca", {}).toString());

    if (! isRunning())
        ADD_FAILURE() << "the test service did not start";
}

TestService::~TestService()
{
    // Closing the service's input first lets it see end of file before the wait below.
    if (toService >= 0)
        close (toService);

    if (processId > 0)
    {
        int status = 0;
        bool ended = false;

        // 500 polls 10 ms apart give the child about five seconds to end on its own; after that
        // SIGKILL and a blocking waitpid reap it.
        for (int i = 0; i < 500 && ! ended; ++i)
        {
            ended = waitpid (processId, &status, WNOHANG) == processId;

            if (! ended)
                juce::Thread::sleep (10);
        }

        if (! ended)
        {
            kill (processId, SIGKILL);
            waitpid (processId, &status, 0);
        }
    }

    if (fromService >= 0)
        close (fromService);

    folder.deleteRecursively();
}

juce::String TestService::getOrigin() const
{
    return "https://127.0.0.1:" + juce::String (port);
}

juce::String TestService::getPlainOrigin() const
{
    return "http://127.0.0.1:" + juce::String (plainPort);
}

void TestService::setAnswers (const juce::String& path, const juce::String& answersJson)
{
    const auto answers = juce::JSON::parse (answersJson);
    EXPECT_FALSE (answers.isVoid()) << "answer text is no JSON: " << answersJson;

    // The var takes a reference to the DynamicObject, so it is released with the var and needs no
    // delete.
    auto* request = new juce::DynamicObject();
    request->setProperty ("op", "answer");
    request->setProperty ("path", path);
    request->setProperty ("answers", answers);
    command (juce::var (request));
}

juce::Array<juce::var> TestService::getRequests()
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("op", "requests");

    juce::Array<juce::var> result;
    const auto reply = command (juce::var (request));
    // A failed command returns void, so getArray gives null and the result stays empty.
    const auto requests = reply.getProperty ("requests", {});

    if (const auto* list = requests.getArray())
        result = *list;

    return result;
}

juce::Array<juce::var> TestService::getRequests (const juce::String& path)
{
    juce::Array<juce::var> result;

    // Filters the whole request log here, matching the path exactly and case-sensitively.
    for (const auto& request : getRequests())
        if (request.getProperty ("path", {}).toString() == path)
            result.add (request);

    return result;
}

void TestService::reset()
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("op", "reset");
    command (juce::var (request));
}

juce::var TestService::command (const juce::var& request)
{
    // toString with true puts the JSON on one line, as a newline ends each message; with SIGPIPE
    // ignored, a write to a service that is gone fails and is reported here.
    if (! isRunning() || ! writeLine (juce::JSON::toString (request, true)))
    {
        ADD_FAILURE() << "the test service is not running";
        return {};
    }

    const auto reply = juce::JSON::parse (readLine (replyTimeoutMs));

    if (reply.isVoid())
        ADD_FAILURE() << "the test service did not reply";

    return reply;
}

bool TestService::writeLine (const juce::String& line)
{
    const auto text = line.toStdString() + "\n";
    size_t written = 0;

    // Loops because a pipe write may take fewer bytes than asked; zero or an error returns false.
    while (written < text.size())
    {
        const auto n = write (toService, text.data() + written, text.size() - written);

        if (n <= 0)
            return false;

        written += static_cast<size_t> (n);
    }

    return true;
}

juce::String TestService::readLine (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        // A complete line already buffered is served before reading more, since one read may bring
        // several lines.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
        }

        const auto now = juce::Time::getMillisecondCounter();

        // The deadline is fixed on entry, so the whole call, across several reads, stays within
        // timeoutMs.
        if (fromService < 0 || now >= deadline)
            return {};

        pollfd descriptor { fromService, POLLIN, 0 };

        // Timeout or error returns empty; bytes already read stay in pending.
        if (poll (&descriptor, 1, static_cast<int> (deadline - now)) <= 0)
            return {};

        char buffer[65536];
        const auto n = read (fromService, buffer, sizeof (buffer));

        // Zero means the service closed its stdout; the empty string then parses to void for the
        // caller.
        if (n <= 0)
            return {};

        pending.append (buffer, static_cast<size_t> (n));
    }
}

// Binds a loopback socket to port 0 so the system picks a free port, reads which one, and closes
// it, leaving that port with no listener.
int findClosedPort()
{
    const auto socketHandle = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    bind (socketHandle, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    getsockname (socketHandle, reinterpret_cast<sockaddr*> (&address), &length);
    close (socketHandle);
    return ntohs (address.sin_port);
}

juce::String headerOf (const juce::var& request, const juce::String& name)
{
    // Headers are an array of name and value pairs; names match case-insensitively, the first
    // match wins, and none gives an empty string.
    if (const auto* headers = request.getProperty ("headers", {}).getArray())
        for (const auto& header : *headers)
            if (header[0].toString().equalsIgnoreCase (name))
                return header[1].toString();

    return {};
}

juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;

    // A var that holds no object gives an empty list.
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            names.add (property.name.toString());

    return names;
}
}

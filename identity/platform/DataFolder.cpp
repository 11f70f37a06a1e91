/*
 * Keeps the program's files private to one user: getApplicationDataFolder picks the base folder (a
 * set provider first, else XDG_DATA_HOME or ~/.local/share), createPrivateFolder builds owner-only
 * folders, and replaceFileAtomically writes through a flushed temporary file renamed over the
 * target. removeStaleTemporaryFiles clears killed saves' temporaries by name shape and age, and
 * ScopedFileLock holds a flock across processes.
 */
#include "identity/platform/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace sonoveil::platform
{
namespace
{
    // Guards folderProvider; the provider runs while it is held, so a provider must not call
    // setApplicationDataFolderProvider.
    std::mutex providerLock;
    std::function<juce::File()> folderProvider;

    juce::File defaultApplicationDataFolder()
    {
        // A relative XDG_DATA_HOME is ignored and the home default is used instead.
        if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
            return juce::File (juce::String::fromUTF8 (xdg));

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    }

    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupted call is retried and any other error ends it with false.
        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            numBytes -= static_cast<size_t> (written);
        }

        return true;
    }
}

juce::File getApplicationDataFolder()
{
    {
        const std::lock_guard<std::mutex> guard (providerLock);

        if (folderProvider)
            return folderProvider();
    }

    return defaultApplicationDataFolder();
}

void setApplicationDataFolderProvider (std::function<juce::File()> provider)
{
    const std::lock_guard<std::mutex> guard (providerLock);
    folderProvider = std::move (provider);
}

bool createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // Recursion stops at the root, whose parent is itself; each missing parent is made first, so
    // mkdir never meets a missing path.
    if (parent != folder && ! createPrivateFolder (parent))
        return false;

    // EEXIST is allowed because another process may create the folder in between; the final
    // isDirectory check still fails when the name belongs to a file.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return false;

    return folder.isDirectory();
}

bool replaceFileAtomically (const juce::File& file, const void* data, size_t numBytes)
{
    const auto folder = file.getParentDirectory();

    if (! createPrivateFolder (folder))
        return false;

    removeStaleTemporaryFiles (file);

    auto pattern = folder.getChildFile (temporaryFilePrefix + file.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkstemp (pattern.data());

    if (fd < 0)
        return false;

    bool ok = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0
           && writeAll (fd, data, numBytes)
           && ::fsync (fd) == 0;

    // The close runs even when an earlier step failed, so the descriptor is never left open, and a
    // failed close also fails the save.
    ok = (::close (fd) == 0) && ok;

    // The temporary file sits in the target's folder, so the rename replaces the target in one
    // step and readers see either the old or the new content.
    if (ok)
        ok = std::rename (pattern.c_str(), file.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (pattern.c_str());

    return ok;
}

const char* const temporaryFilePrefix = ".sonoveil-partial.";

namespace
{
    // mkstemp's six random characters after "<name>.".
    bool isMkstempName (const juce::String& name, const juce::String& fileName)
    {
        // The name is the base, a dot and six letters or digits: for base bank, bank.a1B2c3 is 11
        // characters, 4 plus 7.
        return name.length() == fileName.length() + 7 && name.startsWith (fileName + ".")
            && name.substring (fileName.length() + 1).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    }

    // juce::TemporaryFile: "<stem>_temp<hex>", perhaps numbered, then the extension.
    bool isJuceTemporaryName (const juce::String& name, const juce::File& target)
    {
        // A leading dot is dropped first. For target list.xml the stem is list_temp, so
        // list_temp3f2a.xml leaves middle 3f2a, which starts with a hex digit and holds only hex
        // digits, brackets and spaces.
        auto rest = name.startsWithChar ('.') ? name.substring (1) : name;
        const auto stem = target.getFileNameWithoutExtension() + "_temp";
        const auto extension = target.getFileExtension();

        if (! rest.startsWith (stem) || ! rest.endsWith (extension))
            return false;

        const auto middle = rest.substring (stem.length(), rest.length() - extension.length());
        return middle.isNotEmpty()
            && juce::String ("0123456789abcdef").containsChar (middle[0])
            && middle.containsOnly ("0123456789abcdef() ");
    }

    bool isTemporaryName (const juce::String& name, const juce::File& target, TemporaryNames names)
    {
        const auto fileName = target.getFileName();

        if (isMkstempName (name, temporaryFilePrefix + fileName))
            return true;

        return names == TemporaryNames::alsoOthersInOwnFolder
            && (isMkstempName (name, fileName) || isJuceTemporaryName (name, target));
    }
}

int removeStaleTemporaryFiles (const juce::File& target, TemporaryNames names, double minimumAgeSeconds)
{
    const auto folder = target.getParentDirectory();

    if (target.getFileName().isEmpty() || ! folder.isDirectory())
        return 0;

    const auto cutOff = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (minimumAgeSeconds);
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& candidate = entry.getFile();

        // Symbolic links are skipped whatever their name, so a link is never deleted.
        if (candidate.isSymbolicLink() || ! isTemporaryName (candidate.getFileName(), target, names))
            continue;

        if (entry.getModificationTime() < cutOff && candidate.deleteFile())
            ++removed;
    }

    return removed;
}

ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int timeoutMilliseconds)
{
    if (! createPrivateFolder (lockFile.getParentDirectory()))
        return;

    // A folder is locked through a descriptor of its own: no lock file is left beside the data.
    const int fd = lockFile.isDirectory()
                       ? ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    // A negative timeout counts as zero, which gives one try before giving up.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            // Only a won lock keeps the descriptor; every failure path closes it and leaves
            // descriptor at -1, which isLocked reports.
            descriptor = fd;
            return;
        }

        // Any error other than a held lock or an interruption ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        if (juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (2);
    }

    ::close (fd);
}

ScopedFileLock::~ScopedFileLock()
{
    if (descriptor >= 0)
        ::close (descriptor);   // releases the lock
}
}

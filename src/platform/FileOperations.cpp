#include "platform/FileOperations.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
 #define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform
{
namespace
{
    juce::String resolvedPath (const juce::File& file)
    {
        char buffer[PATH_MAX];

        if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), buffer) != nullptr)
            return juce::String::fromUTF8 (buffer) + "/" + file.getFileName();

        return file.getFullPathName();
    }

    bool noReplaceRename (const char* from, const char* to)
    {
       #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return true;

        // A file system without the flag (EINVAL) or a kernel without the call (ENOSYS) falls through
        // to a hard link, which fails just as well when the name is taken.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
       #endif

        if (::link (from, to) != 0)
            return false;

        ::unlink (from);
        return true;
    }
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};

    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    return resolvedPath (a) == resolvedPath (b);
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return noReplaceRename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
}

bool moveReplacing (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int filePermissions (const juce::File& file)
{
    struct stat info = {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    return (int) (info.st_mode & 0777);
}

NewFile writeNewFile (const juce::File& file, const void* data, std::size_t size, int permissions)
{
    const auto path = file.getFullPathName();

    // By default the mode the framework's file streams give a file they create. The umask applies to the
    // creation, so that the file is never more open than asked while it is written; the given bits are then
    // set exactly (a user may have opened a file beyond what the umask gives).
    const auto mode = (mode_t) (permissions >= 0 ? (permissions & 0777) : 0644);
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

    if (fd < 0)
        return errno == EEXIST ? NewFile::nameTaken : NewFile::failed;

    if (permissions >= 0)
        ::fchmod (fd, mode); // refused only by a file system without permissions, which then has its own

    const bool written = writeAll (fd, data, size) && ::fsync (fd) == 0;

    if (::close (fd) != 0 || ! written)
    {
        ::unlink (path.toRawUTF8());
        return NewFile::failed;
    }

    return NewFile::written;
}

bool writeAll (int fd, const void* data, std::size_t size)
{
    std::size_t done = 0;

    while (done < size)
    {
        const auto n = ::write (fd, static_cast<const char*> (data) + done, size - done);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        done += (std::size_t) n;
    }

    return true;
}

bool createNewFolder (const juce::File& folder)
{
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0;
}

bool fileStamp (const juce::File& file, std::int64_t& modifiedMilliseconds, std::int64_t& sizeBytes)
{
    modifiedMilliseconds = 0;
    sizeBytes = 0;
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    modifiedMilliseconds = (std::int64_t) info.st_mtim.tv_sec * 1000 + (std::int64_t) info.st_mtim.tv_nsec / 1000000;
    sizeBytes = (std::int64_t) info.st_size;
    return true;
}
} // namespace platform

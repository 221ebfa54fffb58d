#include "platform/Trash.h"

#include "platform/FileOperations.h"
#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr int maxNameAttempts = 1000;

std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

// A folder and the folders above it, each made with mode 0700 when missing; true when the path is a folder
// afterwards (a symbolic link to one counts).
bool makeFolders (const std::string& path)
{
    struct stat info {};

    if (::stat (path.c_str(), &info) == 0)
        return S_ISDIR (info.st_mode);

    if (path.empty() || path == "/")
        return false;

    if (! makeFolders (parentOf (path)))
        return false;

    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// The folder itself, not what a link there points to, made when missing: true when it is a folder of this
// user's.
bool makeOwnFolder (const std::string& path)
{
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
}

// The top folder of the file system that holds a folder: the last folder upward on the same device.
std::string topFolderOf (const std::string& folder)
{
    char buffer[PATH_MAX];

    if (::realpath (folder.c_str(), buffer) == nullptr)
        return {};

    std::string top (buffer);
    struct stat info {};

    if (::stat (top.c_str(), &info) != 0)
        return {};

    const auto device = info.st_dev;

    while (top != "/")
    {
        const auto up = parentOf (top);

        if (::stat (up.c_str(), &info) != 0 || info.st_dev != device)
            break;

        top = up;
    }

    return top;
}

// "Glass.flac" as "Glass.2.flac", "Glass.3.flac" ... when the name is taken in the trash.
std::string numberedName (const std::string& name, int number)
{
    if (number <= 1)
        return name;

    const auto dot = name.find_last_of ('.');
    const auto suffix = "." + std::to_string (number);

    if (dot == std::string::npos || dot == 0)
        return name + suffix;

    return name.substr (0, dot) + suffix + name.substr (dot);
}

// The file system a path lies on, or would lie on once made: that of the nearest of it and the folders
// above it that exists.
bool deviceOf (std::string path, struct stat& info)
{
    for (;;)
    {
        if (::stat (path.c_str(), &info) == 0)
            return true;

        if (path.empty() || path == "/")
            return false;

        path = parentOf (path);
    }
}

bool exists (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}
} // namespace

namespace trash
{
juce::File homeTrash() { return dataHome().getChildFile ("Trash"); }

juce::File topFolderTrash (const juce::File& topFolder)
{
    const auto top = pathOf (topFolder);
    const auto uid = std::to_string (::getuid());
    const auto shared = (top == "/" ? std::string() : top) + "/.Trash";
    struct stat info {};

    // A .Trash the administrator made counts only as a sticky folder; a link or a plain folder there
    // could hand the user's files to someone else.
    if (::lstat (shared.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
    {
        const auto own = shared + "/" + uid;

        if (makeOwnFolder (own))
            return juce::File (own);
    }

    const auto own = (top == "/" ? std::string() : top) + "/.Trash-" + uid;
    return makeOwnFolder (own) ? juce::File (own) : juce::File();
}

juce::String trashInfoText (const juce::String& path, std::time_t deletedAt)
{
    // The path escaped as a URL path: every byte but the unreserved ones and "/" as %XX.
    juce::String escaped;
    const std::string bytes = path.toStdString();

    for (const char byte : bytes)
    {
        const auto c = static_cast<unsigned char> (byte);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';

        if (plain)
            escaped << (char) c;
        else
            escaped << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    std::tm local {};
    ::localtime_r (&deletedAt, &local);
    char date[32];
    std::strftime (date, sizeof (date), "%Y-%m-%dT%H:%M:%S", &local);

    return "[Trash Info]\nPath=" + escaped + "\nDeletionDate=" + juce::String (date) + "\n";
}

bool moveInto (const juce::File& file, const juce::File& trashFolder, const juce::String& recordedPath)
{
    const auto trash = pathOf (trashFolder);
    const auto filesFolder = trash + "/files";
    const auto infoFolder = trash + "/info";

    if (! makeFolders (filesFolder) || ! makeFolders (infoFolder))
        return false;

    // A trash on another file system cannot take the file by a move; say so before leaving anything there.
    struct stat fileInfo {}, filesInfo {};

    if (::lstat (pathOf (file).c_str(), &fileInfo) != 0 || ::stat (filesFolder.c_str(), &filesInfo) != 0
        || fileInfo.st_dev != filesInfo.st_dev)
        return false;

    const auto name = file.getFileName().toStdString();
    const auto text = trashInfoText (recordedPath, std::time (nullptr)).toStdString();

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        const auto candidate = numberedName (name, attempt);
        const auto infoPath = infoFolder + "/" + candidate + ".trashinfo";
        const auto target = filesFolder + "/" + candidate;

        // The .trashinfo is made first and exclusively: it claims the name against other programs
        // trashing at the same moment.
        const int fd = ::open (infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        if (exists (target))
        {
            ::close (fd);
            ::unlink (infoPath.c_str());
            continue;
        }

        const bool written = writeAll (fd, text.data(), text.size());

        if (::close (fd) != 0 || ! written)
        {
            ::unlink (infoPath.c_str());
            return false;
        }

        if (moveWithoutReplacing (file, juce::File (target)))
            return true;

        ::unlink (infoPath.c_str());

        if (! exists (target))
            return false;
    }

    return false;
}
} // namespace trash

bool moveToTrash (const juce::File& file)
{
    const auto path = pathOf (file);
    struct stat fileInfo {}, parentInfo {}, homeInfo {};

    if (! juce::File::isAbsolutePath (file.getFullPathName()) || ::lstat (path.c_str(), &fileInfo) != 0)
        return false;

    const auto parent = parentOf (path);

    if (::stat (parent.c_str(), &parentInfo) != 0)
        return false;

    // The home trash takes what lives on its own file system, and only it: when it cannot be made, such a
    // file is not trashed anywhere else.
    const auto home = pathOf (trash::homeTrash());

    if (! deviceOf (home, homeInfo))
        return false;

    if (homeInfo.st_dev == parentInfo.st_dev)
        return makeFolders (home) && trash::moveInto (file, trash::homeTrash(), file.getFullPathName());

    const auto top = topFolderOf (parent);

    if (top.empty())
        return false;

    const auto topTrash = trash::topFolderTrash (juce::File (top));

    if (topTrash == juce::File())
        return false;

    // Paths in a top folder's trash are relative to that folder, so that they still hold where the
    // file system is mounted next time.
    char buffer[PATH_MAX];

    if (::realpath (parent.c_str(), buffer) == nullptr)
        return false;

    std::string resolved = std::string (buffer) + "/" + file.getFileName().toStdString();
    const auto relative = top == "/" ? resolved.substr (1) : resolved.substr (top.size() + 1);
    return trash::moveInto (file, topTrash, juce::String::fromUTF8 (relative.c_str()));
}
} // namespace platform

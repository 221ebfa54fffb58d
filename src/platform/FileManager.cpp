#include "platform/FileManager.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
namespace
{
// The session bus's address, found without starting a bus: the address the session exports, else the
// bus socket in the user's runtime folder. (GLib, left to itself, falls back to "autolaunch:", which can
// start a bus daemon of its own through dbus-launch.)
std::string sessionBusAddress()
{
    if (const char* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
        return address;

    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        const std::string socket = std::string (runtime) + "/bus";
        struct stat info {};

        if (::stat (socket.c_str(), &info) == 0 && S_ISSOCK (info.st_mode))
        {
            gchar* escaped = g_dbus_address_escape_value (socket.c_str());
            std::string address = std::string ("unix:path=") + escaped;
            g_free (escaped);
            return address;
        }
    }

    return {};
}

bool showItemsOnSessionBus (const juce::File& item, int timeoutMilliseconds)
{
    const auto address = sessionBusAddress();

    if (address.empty())
        return false;

    GError* error = nullptr;
    // A connection of its own, closed again afterwards: nothing of it stays in the host's process.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync (
        address.c_str(),
        (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);

    if (connection == nullptr)
    {
        g_clear_error (&error);
        return false;
    }

    bool shown = false;

    if (gchar* uri = g_filename_to_uri (item.getFullPathName().toRawUTF8(), nullptr, nullptr))
    {
        GVariantBuilder uris;
        g_variant_builder_init (&uris, G_VARIANT_TYPE ("as"));
        g_variant_builder_add (&uris, "s", uri);
        g_free (uri);

        GVariant* reply = g_dbus_connection_call_sync (connection,
                                                       "org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1",
                                                       "ShowItems",
                                                       g_variant_new ("(ass)", &uris, ""),
                                                       nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE,
                                                       timeoutMilliseconds,
                                                       nullptr,
                                                       &error);
        shown = reply != nullptr;

        if (reply != nullptr)
            g_variant_unref (reply);

        g_clear_error (&error);
    }

    g_dbus_connection_close_sync (connection, nullptr, nullptr);
    g_object_unref (connection);
    return shown;
}

std::string findProgram (const char* name)
{
    const char* path = std::getenv ("PATH");

    if (path == nullptr)
        return {};

    const std::string folders (path);
    std::size_t start = 0;

    while (start <= folders.size())
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto folder = folders.substr (start, end - start);
        start = end + 1;

        if (folder.empty() || folder[0] != '/')
            continue; // a relative entry would depend on the host's working folder

        const auto candidate = folder + "/" + name;
        struct stat info {};

        if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }

    return {};
}

// Starts xdg-open on the folder, with no shell in between. A grandchild runs it: the child ends at once
// and is reaped here, so no zombie stays behind in the host and nothing waits for the opener to finish.
bool openWithXdgOpen (const juce::File& folder)
{
    const auto program = findProgram ("xdg-open");

    if (program.empty())
        return false;

    const std::string argument = folder.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    const pid_t child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        if (::fork() == 0)
        {
            ::setsid();
            ::close_range (3, ~0u, 0); // the host's own files and sockets stay with the host
            ::execv (program.c_str(), argv);
            ::_exit (127);
        }

        ::_exit (0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return true;
}
} // namespace

RevealResult revealInFileManager (const juce::File& item, int timeoutMilliseconds)
{
    if (showItemsOnSessionBus (item, timeoutMilliseconds))
        return RevealResult::fileManager;

    const auto folder = item.isDirectory() ? item : item.getParentDirectory();
    return openWithXdgOpen (folder) ? RevealResult::opener : RevealResult::failed;
}

//==============================================================================
FileRevealer::FileRevealer() : juce::Thread ("File manager") {}

FileRevealer::~FileRevealer()
{
    signalThreadShouldExit();
    notify();
    stopThread (10000);
}

void FileRevealer::reveal (const juce::File& item)
{
    {
        const juce::ScopedLock scoped (lock);
        pending = item;
    }

    if (! isThreadRunning())
        startThread();

    notify();
}

void FileRevealer::run()
{
    while (! threadShouldExit())
    {
        juce::File item;
        {
            const juce::ScopedLock scoped (lock);
            std::swap (item, pending);
        }

        if (item != juce::File())
            revealInFileManager (item);
        else
            wait (-1);
    }
}
} // namespace platform

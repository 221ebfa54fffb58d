// Showing a file in the file manager, against a private session bus of the test's own (dbus-daemon) with a
// stand-in file manager on it, and a stand-in xdg-open first on the PATH: nothing reaches the desktop of
// whoever runs the tests.

#include <gtest/gtest.h>

#include "platform/FileManager.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
/** Sets environment variables for the life of a test and puts the old values back. */
class ScopedEnvironment
{
public:
    // Undone last to first: a name changed twice has two entries, and the older one, with the
    // value from before the test, has to be written last.
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second.has_value())
                setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv (it->first.c_str());
        }
    }

    void set (const char* name, const juce::String& value)
    {
        // Has to come before the change, or the new value would be saved as the old one.
        remember (name);
        setenv (name, value.toRawUTF8(), 1);
    }

    void unset (const char* name)
    {
        remember (name);
        unsetenv (name);
    }

private:
    void remember (const char* name)
    {
        // Copied into a string at once, because a later setenv may invalidate the pointer. An
        // empty optional marks a variable that was not set, as opposed to one set to an empty
        // value.
        const char* value = std::getenv (name);
        saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

/** A session bus of the test's own: dbus-daemon with a configuration that starts no service. */
class PrivateBus
{
public:
    // Writes the configuration, starts the daemon and waits for its socket to appear, for 500
    // rounds of 10 ms or about 5 seconds at most. The folder has to exist already. A failure shows
    // only in isRunning().
    explicit PrivateBus (const juce::File& folder)
        : socket (folder.getChildFile ("bus"))
    {
        const auto config = folder.getChildFile ("bus.conf");
        config.replaceWithText ("<busconfig><type>session</type><listen>unix:path=" + socket.getFullPathName() + "</listen>"
                                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        // With --nofork the daemon stays the direct child, so the kill and the wait in the
        // destructor reach the daemon itself.
        started = daemon.start (juce::StringArray { "dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.getFullPathName() }, 0);

        for (int i = 0; i < 500 && started && ! socket.exists(); ++i)
            juce::Thread::sleep (10);
    }

    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForProcessToFinish (5000); // reaped, not left behind
    }

    bool isRunning() const { return started && socket.exists(); }
    juce::String address() const { return "unix:path=" + socket.getFullPathName(); }

private:
    juce::File socket;
    juce::ChildProcess daemon;
    bool started = false;
};

/** A file manager on a bus: it answers ShowItems and keeps the URIs it was asked to show. */
class StandInFileManager
{
public:
    // Starts the serving thread and waits up to 10 seconds for it to be ready. Ready does not mean
    // successful: the flag is also set when the connection or the name was not obtained, so
    // callers ask isServing() next.
    explicit StandInFileManager (const juce::String& address)
    {
        thread = std::thread ([this, address] { serve (address.toStdString()); });
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::seconds (10), [this] { return ready; });
    }

    ~StandInFileManager()
    {
        // A quit can arrive before the loop runs, and is then lost: it is repeated until the thread ends.
        while (! finished && loop != nullptr)
        {
            g_main_loop_quit (loop);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // Joined before the loop is released, since the thread uses the loop until g_main_loop_run
        // returns.
        thread.join();
        if (loop != nullptr)
            g_main_loop_unref (loop);
    }

    // The thread writes this before it sets ready under the mutex, and the constructor waits for
    // ready.
    bool isServing() const { return owned; }

    // Returns a copy made under the lock, as handleCall may add to the list from the serving
    // thread meanwhile.
    std::vector<std::string> shown()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return uris;
    }

private:
    // The whole life of the serving thread: connect, export the object, take the name, run the
    // loop until the destructor quits it, then undo it all.
    void serve (const std::string& address)
    {
        GMainContext* context = g_main_context_new();
        // Done before the object is registered: GDBus delivers method calls to the context that is
        // the thread's default at that moment, so handleCall runs in this thread's loop.
        g_main_context_push_thread_default (context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync (
            address.c_str(),
            (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml (
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startupId' direction='in'/>"
            "</method></interface></node>", nullptr);
        guint registration = 0;

        if (connection != nullptr && node != nullptr)
        {
            static const GDBusInterfaceVTable vtable { &StandInFileManager::handleCall, nullptr, nullptr, {} };
            // The object is exported before the name is requested, so whoever finds the name on
            // the bus also finds something that answers. The `this` passed here comes back to
            // handleCall as self.
            registration = g_dbus_connection_register_object (connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                              &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "RequestName",
                                                           g_variant_new ("(su)", "org.freedesktop.FileManager1", 4u),
                                                           G_VARIANT_TYPE ("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Without a reply, owned stays false and isServing() reports the failure.
            if (reply != nullptr)
            {
                guint32 result = 0;
                g_variant_get (reply, "(u)", &result);
                owned = result == 1; // the primary owner
                g_variant_unref (reply);
            }
        }

        // Made even when the connection failed, so that the destructor has a loop to quit and the
        // thread can end.
        loop = g_main_loop_new (context, FALSE);
        {
            // Set under the mutex so that the constructor cannot miss the notification between
            // testing the flag and going to sleep.
            std::lock_guard<std::mutex> lock (mutex);
            ready = true;
        }
        changed.notify_all();

        g_main_loop_run (loop);

        if (registration != 0)
            g_dbus_connection_unregister_object (connection, registration);
        if (node != nullptr)
            g_dbus_node_info_unref (node);
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }
        // Ends the destructor's repeated quitting. The loop itself is left for the destructor to
        // release after the join.
        finished = true;
        g_main_context_pop_thread_default (context);
        g_main_context_unref (context);
    }

    static void handleCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto& manager = *static_cast<StandInFileManager*> (self);

        if (g_strcmp0 (method, "ShowItems") == 0)
        {
            GVariantIter* iterator = nullptr;
            const gchar* startupId = nullptr;
            // The array comes back as an iterator that has to be freed. The "&s" only borrows the
            // string from the parameters, so startupId must not be freed.
            g_variant_get (parameters, "(as&s)", &iterator, &startupId);
            const gchar* uri = nullptr;
            {
                std::lock_guard<std::mutex> lock (manager.mutex);
                // Each URI is borrowed as well; emplace_back copies it into a string that outlives
                // the message.
                while (g_variant_iter_next (iterator, "&s", &uri))
                    manager.uris.emplace_back (uri);
            }
            g_variant_iter_free (iterator);
        }

        // ShowItems declares no results, so the reply is empty, but it has to be sent: a caller
        // that waits for the answer would otherwise sit until its timeout.
        g_dbus_method_invocation_return_value (invocation, nullptr);
    }

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false, owned = false;
    std::atomic<bool> finished { false };
    // Atomic, like finished, because the destructor polls both without the mutex while the serving
    // thread sets them.
    std::atomic<GMainLoop*> loop { nullptr };
    std::vector<std::string> uris;
};

/** A temporary folder with "Saved Freezes" in it, a folder for programs, and the environment of a test. */
class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (item.createDirectory());
        ASSERT_TRUE (programs.createDirectory());
        // This folder is not created here, so there is no bus socket in it. With the address unset
        // as well, the desktop's real session bus is not found through either variable.
        environment.set ("XDG_RUNTIME_DIR", root.getChildFile ("runtime").getFullPathName());
        environment.unset ("DBUS_SESSION_BUS_ADDRESS");
        environment.set ("PATH", programs.getFullPathName() + ":" + juce::String (std::getenv ("PATH")));
    }

    void TearDown() override
    {
        // The framework's recursive delete passes over sockets: the bus's own go first.
        for (const char* socket : { "bus", "runtime/bus" })
            ::unlink (root.getChildFile (socket).getFullPathName().toRawUTF8());
        root.deleteRecursively();
    }

    /** Puts a stand-in xdg-open first on the PATH: it writes the argument it gets to a file. */
    void installOpener()
    {
        // The script writes to a ".tmp" file and then renames it, so openedPath() cannot see a
        // half-written path. Line ends are forced to "\n" because a carriage return after
        // "/bin/sh" would count as part of the interpreter's name.
        const auto opener = programs.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.getFullPathName() + ".tmp\"\nmv \""
                                             + opened.getFullPathName() + ".tmp\" \"" + opened.getFullPathName() + "\"\n", false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
    }

    // Polls, as the opener may still be running when the reveal returns. After the timeout the
    // file is missing and the result is an empty string, which fails the comparison.
    juce::String openedPath (int timeoutMs = 5000)
    {
        for (int waited = 0; waited < timeoutMs && ! opened.existsAsFile(); waited += 10)
            juce::Thread::sleep (10);
        return opened.loadFileAsString();
    }

    // Declared first because the paths below are built from it, and members are initialised in the
    // order of declaration. The process id keeps test runs side by side apart.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvane-file-manager-" + juce::String ((int) getpid()) + "-", {}, false);
    juce::File item = root.getChildFile ("data/Saved Freezes");
    juce::File programs = root.getChildFile ("bin");
    juce::File opened = root.getChildFile ("opened");
    ScopedEnvironment environment;
};
} // namespace

TEST_F (FileManagerTest, AFileManagerOnTheSessionBusShowsTheItem)
{
    PrivateBus bus (root);
    ASSERT_TRUE (bus.isRunning()) << "dbus-daemon did not start";
    StandInFileManager manager (bus.address());
    ASSERT_TRUE (manager.isServing());
    environment.set ("DBUS_SESSION_BUS_ADDRESS", bus.address());
    installOpener();

    EXPECT_EQ (platform::revealInFileManager (item), platform::RevealResult::fileManager);
    ASSERT_EQ (manager.shown().size(), 1u);
    // The space in "Saved Freezes" is there to check the escaping: it has to arrive as "%20".
    EXPECT_EQ (manager.shown()[0], "file://" + item.getFullPathName().replace (" ", "%20").toStdString());
    EXPECT_FALSE (opened.exists()) << "no second window from xdg-open";

    // The same through the runtime folder's bus socket, with no address exported.
    environment.unset ("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE (root.getChildFile ("runtime").createDirectory());
    // The link gives the bus the name "bus" inside the runtime folder, where it is looked for when
    // no address is exported.
    ASSERT_EQ (::symlink (root.getChildFile ("bus").getFullPathName().toRawUTF8(),
                          root.getChildFile ("runtime/bus").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (platform::revealInFileManager (item), platform::RevealResult::fileManager);
    EXPECT_EQ (manager.shown().size(), 2u);

    // The revealer does it on its own thread.
    {
        platform::FileRevealer revealer;
        revealer.reveal (item.getChildFile ("FREEZE 0001.flac"));
        // reveal() gives no result to wait for, so the list is polled for up to 5 seconds, inside
        // the block while the revealer still exists.
        for (int waited = 0; waited < 5000 && manager.shown().size() < 3; waited += 10)
            juce::Thread::sleep (10);
    }
    // An ASSERT, since the next line reads the third entry.
    ASSERT_EQ (manager.shown().size(), 3u);
    EXPECT_EQ (manager.shown()[2], "file://" + item.getFullPathName().replace (" ", "%20").toStdString() + "/FREEZE%200001.flac");
}

// Goes from no bus, to a bus without a file manager, to no opener either, and expects the opener
// twice and then a failure.
TEST_F (FileManagerTest, WithoutAFileManagerXdgOpenOpensTheFolder)
{
    installOpener();

    // No session bus at all (and none is started for the occasion).
    EXPECT_EQ (platform::revealInFileManager (item), platform::RevealResult::opener);
    EXPECT_EQ (openedPath(), item.getFullPathName());

    // A bus on which no file manager answers; a file shows its folder.
    opened.deleteFile();
    PrivateBus bus (root);
    ASSERT_TRUE (bus.isRunning());
    environment.set ("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const auto file = item.getChildFile ("a.flac");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_EQ (platform::revealInFileManager (file), platform::RevealResult::opener);
    // The first result was deleted above, so this path can only come from the second call. It is
    // the file's parent folder, not the file.
    EXPECT_EQ (openedPath(), item.getFullPathName());

    // Nothing to ask at all.
    opened.deleteFile();
    environment.set ("PATH", programs.getChildFile ("empty").getFullPathName());
    EXPECT_EQ (platform::revealInFileManager (item), platform::RevealResult::failed);
}

// Removing a Sum must not freeze the host when name lookups hang (a dead DNS server), and
// whatever the check leaves running must never run code of a library the host unloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr const char* kHungHost = "updates.hung-lookup.test";

// The resolver below: lookups of kHungHost wait until released, or give up after a few seconds
// as a stuck DNS server eventually does.
struct HungResolver
{
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    int waiting = 0;
    int entered = 0;
} resolver;

void releaseLookups()
{
    const std::lock_guard<std::mutex> l (resolver.lock);
    resolver.released = true;
    resolver.wake.notify_all();
}

bool waitUntil (const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (2ms);
    return done();
}

// HOME in a fresh folder, so the check is due and no real settings are touched.
struct TempHome
{
    TempHome()
    {
        if (const char* h = std::getenv ("HOME"))
            previous = h;
        char pattern[] = "/tmp/zqr-home-XXXXXX";
        folder = ::mkdtemp (pattern);
        ::setenv ("HOME", folder.c_str(), 1);
    }
    ~TempHome()
    {
        ::setenv ("HOME", previous.c_str(), 1);
        std::filesystem::remove_all (folder);
    }
    std::string folder, previous;
};
} // namespace

// Exported from this executable, so libcurl's resolver thread calls it instead of libc's.
extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    if (node != nullptr && std::strcmp (node, kHungHost) == 0)
    {
        std::unique_lock<std::mutex> l (resolver.lock);
        ++resolver.entered;
        ++resolver.waiting;
        resolver.wake.wait_for (l, 4s, [] { return resolver.released; });
        --resolver.waiting;
        return EAI_AGAIN;
    }
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto next = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return next (node, service, hints, res);
}

TEST (UpdateCheckHungLookup, CancelReturnsAtOnceAndTheLibraryOutlivesTheCheck)
{
    TempHome home;
    for (const char* proxy : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (proxy); // the lookup under test is the server's own, not a proxy's
    void* library = ::dlopen (ZQR_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();
    const auto start = reinterpret_cast<void (*) (const char*)> (::dlsym (library, "zqrModuleStartCheck"));
    const auto cancel = reinterpret_cast<void (*)()> (::dlsym (library, "zqrModuleCancelCheck"));
    const auto running = reinterpret_cast<bool (*)()> (::dlsym (library, "zqrModuleCheckRunning"));
    ASSERT_TRUE (start != nullptr && cancel != nullptr && running != nullptr);

    start ((std::string ("http://") + kHungHost + ":9").c_str());
    ASSERT_TRUE (waitUntil ([] { const std::lock_guard<std::mutex> l (resolver.lock); return resolver.entered > 0; }, 10s))
        << "the check never asked for the server's address";

    // The host's main thread removing a Sum: a hang detector, not a speed benchmark.
    const auto before = std::chrono::steady_clock::now();
    cancel();
    const auto cancelMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
    EXPECT_LT (cancelMs, 100.0) << "cancel waited for the hung lookup";

    // The host unloads the library. A check thread that still lives must find its code mapped.
    const bool checkStillRunning = running();
    ::dlclose (library);
    void* stillLoaded = ::dlopen (ZQR_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (checkStillRunning)
        ASSERT_NE (stillLoaded, nullptr) << "a check thread still runs in a library the host has unloaded";

    // The lookup ends; the abandoned check finishes inside the still-loaded library.
    releaseLookups();
    if (stillLoaded != nullptr)
    {
        const auto runningNow = reinterpret_cast<bool (*)()> (::dlsym (stillLoaded, "zqrModuleCheckRunning"));
        EXPECT_TRUE (waitUntil ([&] { return ! runningNow(); }, 10s));
        ::dlclose (stillLoaded);
    }
    EXPECT_TRUE (waitUntil ([] { const std::lock_guard<std::mutex> l (resolver.lock); return resolver.waiting == 0; }, 10s));
}

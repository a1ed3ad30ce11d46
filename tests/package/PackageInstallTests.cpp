// The Debian package and the user install, as a user gets them: the package built by cpack and
// installed by dpkg into a scratch root, every plug-in loaded from there through the project's
// hosts, the installed tools run, and removal leaving nothing; the user install into a scratch
// home and its uninstall.

#include "ProcessRun.h"
#include "ZQRVersion.h"
#include "tests/formats/host/Lv2TestHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
#include "tools/clap-host/ClapLibrary.h"
#include "tools/clap-host/Host.h"
#include "tools/clap-host/PluginInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using zqrtest::runCommand;
using zqrtest::shellQuote;

namespace
{
// Identities are spelled out: sessions store them, so they must never follow a rename.
struct Plugin
{
    const char* name;
    const char* clapFile;
    const char* clapId;
    const char* lv2Bundle;
    const char* lv2Uri;
    const char* vst3Bundle;
};

const Plugin kPlugins[] = {
    { ZQR_SEND_NAME, ZQR_SEND_CLAP_FILE, "com.corvanth.zqr.send", ZQR_SEND_LV2_BUNDLE, "https://corvanth.com/plugins/zqr/send",
      ZQR_SEND_VST3_BUNDLE },
    { ZQR_SUM_NAME, ZQR_SUM_CLAP_FILE, "com.corvanth.zqr.sum", ZQR_SUM_LV2_BUNDLE, "https://corvanth.com/plugins/zqr/sum",
      ZQR_SUM_VST3_BUNDLE },
};

const fs::path kWork = ZQR_PACKAGE_WORK_DIR;

// The LV2 binary is named after its bundle folder (no spaces, as LV2 tools expect).
std::string lv2Binary (const Plugin& p)
{
    return fs::path (p.lv2Bundle).stem().string() + ".so";
}

// Every regular file and link under a folder, relative to it.
std::set<std::string> filesUnder (const fs::path& top)
{
    std::set<std::string> files;
    if (! fs::exists (top))
        return files;
    for (auto& e : fs::recursive_directory_iterator (top))
        if (! e.is_directory() || e.is_symlink())
            files.insert (fs::relative (e.path(), top).string());
    return files;
}

// A man page's text with the roff escapes our pages use undone (\- minus, \e backslash,
// \& the guard before a leading dot).
std::string manPageText (const fs::path& file)
{
    auto page = runCommand ("gzip -dc " + shellQuote (file.string())).output;
    std::string text;
    for (size_t i = 0; i < page.size(); ++i)
    {
        if (page[i] == '\\' && i + 1 < page.size() && (page[i + 1] == '-' || page[i + 1] == 'e' || page[i + 1] == '&'))
        {
            if (page[i + 1] != '&')
                text += page[i + 1] == 'e' ? '\\' : '-';
            ++i;
            continue;
        }
        text += page[i];
    }
    return text;
}
} // namespace

// One package for the whole suite: building and installing it is the slow part. The cases
// run in the order written; the last removes the package.
class InstalledPackage : public ::testing::Test
{
protected:
    static inline fs::path root, deb;
    static inline std::string setupError;

    static void SetUpTestSuite()
    {
        fs::remove_all (kWork);
        fs::create_directories (kWork / "out");
        const auto built = runCommand (std::string (ZQR_CPACK) + " --config " + shellQuote (ZQR_CPACK_CONFIG)
                                       + " -B " + shellQuote ((kWork / "out").string()), 240);
        for (auto& e : fs::directory_iterator (kWork / "out"))
            if (e.path().extension() == ".deb")
                deb = e.path();
        if (built.exitCode != 0 || deb.empty())
        {
            setupError = "cpack failed:\n" + built.output;
            return;
        }

        // An empty system: dpkg's own database and nothing else, so nothing the package needs
        // is there (hence --force-depends) and whatever it leaves behind shows.
        root = kWork / "root";
        for (auto* dir : { "var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers" })
            fs::create_directories (root / dir);
        std::ofstream (root / "var/lib/dpkg/status").flush();
        const auto installed = runCommand (dpkg() + " -i " + shellQuote (deb.string()));
        if (installed.exitCode != 0)
            setupError = "dpkg -i failed:\n" + installed.output;
    }

    void SetUp() override { ASSERT_TRUE (setupError.empty()) << setupError; }

    // dpkg on the scratch root. The empty root has no shell to run the package's scripts in,
    // so they run outside it, with a stand-in for the ldconfig they call: this machine's
    // linker cache stays untouched.
    static std::string dpkg()
    {
        const auto stubs = kWork / "stubs";
        if (! fs::exists (stubs / "ldconfig"))
        {
            fs::create_directories (stubs);
            std::ofstream (stubs / "ldconfig") << "#!/bin/sh\nexit 0\n";
            fs::permissions (stubs / "ldconfig", fs::perms::owner_all);
        }
        return "PATH=" + shellQuote (stubs.string()) + ":\"$PATH\" dpkg --root=" + shellQuote (root.string())
             + " --force-depends,not-root,script-chrootless";
    }

    static fs::path installed (const std::string& relative) { return root / "usr" / relative; }
};

TEST_F (InstalledPackage, NamesItsVersionAndWhatItNeeds)
{
    struct Field { const char* name; const char* expected; };
    const Field fields[] = { { "Package", "zqr" }, { "Version", ZQR_VERSION_STRING }, { "Architecture", "amd64" },
                             { "Depends", "libc6" }, { "Depends", "fonts-dejavu-core" } };
    for (auto& f : fields)
    {
        const auto value = runCommand ("dpkg-deb -f " + shellQuote (deb.string()) + " " + f.name).output;
        EXPECT_NE (value.find (f.expected), std::string::npos) << f.name << ": " << value;
    }
}

TEST_F (InstalledPackage, PutsEveryFormatWhereHostsLook)
{
    const std::string arch = "x86_64-linux";
    for (auto& p : kPlugins)
    {
        const std::string lv2 = std::string ("lib/lv2/") + p.lv2Bundle + "/";
        for (auto& relative : { std::string ("lib/clap/") + p.clapFile,
                                lv2 + "manifest.ttl", lv2 + "dsp.ttl", lv2 + "ui.ttl", lv2 + lv2Binary (p),
                                std::string ("lib/vst3/") + p.vst3Bundle + "/Contents/" + arch + "/" + p.name + ".so" })
            EXPECT_TRUE (fs::is_regular_file (installed (relative))) << relative;
    }
    for (auto* relative : { "bin/zqr-render", "bin/zqr-bridge", "share/man/man1/zqr-render.1.gz",
                            "share/man/man1/zqr-bridge.1.gz", "share/doc/zqr/guide.md", "share/doc/zqr/CHANGELOG.md" })
        EXPECT_TRUE (fs::is_regular_file (installed (relative))) << relative;

    // Nothing else: no build-tree leftovers, no files outside the folders named above.
    const std::string allowed[] = { "usr/bin/zqr-", "usr/lib/clap/", "usr/lib/lv2/", "usr/lib/vst3/",
                                    "usr/share/man/man1/zqr-", "usr/share/doc/zqr/", "var/lib/dpkg/" };
    for (auto& f : filesUnder (root))
    {
        bool inPlace = false;
        for (auto& prefix : allowed)
            inPlace = inPlace || f.rfind (prefix, 0) == 0;
        EXPECT_TRUE (inPlace) << f;
    }
}

TEST_F (InstalledPackage, EveryClapLoadsAndRunsFromWhereItWasInstalled)
{
    claphost::Host::setMainThread (std::this_thread::get_id());
    for (auto& p : kPlugins)
    {
        const auto path = installed (std::string ("lib/clap/") + p.clapFile).string();
        claphost::ClapLibrary library (path);
        ASSERT_TRUE (library.ok()) << path << ": " << library.error;
        const auto* descriptor = library.findDescriptor (p.name);
        ASSERT_NE (descriptor, nullptr) << path;
        EXPECT_STREQ (descriptor->id, p.clapId);
        EXPECT_STREQ (descriptor->version, ZQR_VERSION_STRING);

        claphost::Host host;
        claphost::PluginInstance instance (library, host, p.clapId);
        ASSERT_TRUE (instance.ok()) << path;
        EXPECT_TRUE (instance.activate (48000.0, 256)) << path;
        instance.deactivate();
    }
}

TEST_F (InstalledPackage, EveryLv2AndVst3BundleLoadsFromWhereItWasInstalled)
{
    for (auto& p : kPlugins)
    {
        const auto lv2 = installed (std::string ("lib/lv2/") + p.lv2Bundle).string();
        const zqrtest::Lv2Bundle bundle (lv2);
        EXPECT_EQ (bundle.uri, p.lv2Uri) << lv2;
        EXPECT_TRUE (fs::is_regular_file (fs::path (lv2) / bundle.binary)) << lv2 << ": binary " << bundle.binary;
        zqrtest::Lv2Instance lv2Instance (lv2, 48000.0, 256, false);
        ASSERT_TRUE (lv2Instance.ok()) << lv2 << ": " << lv2Instance.error;
        EXPECT_EQ (lv2Instance.uri(), p.lv2Uri);

        const auto vst3 = installed (std::string ("lib/vst3/") + p.vst3Bundle).string();
        zqrtest::Vst3Module module (vst3);
        ASSERT_TRUE (module.ok()) << vst3 << ": " << module.error;
        bool found = false;
        for (auto& c : module.classes)
            found = found || (c.name == p.name && c.version == ZQR_VERSION_STRING);
        EXPECT_TRUE (found) << vst3;
    }
}

TEST_F (InstalledPackage, ToolsRunFindTheirPluginsAndMatchTheirManPages)
{
    // A home without plug-ins: the installed zqr-render must find the installed ones.
    const auto home = kWork / "empty-home";
    fs::create_directories (home);
    const auto render = installed ("bin/zqr-render").string();
    const auto listed = runCommand ("HOME=" + shellQuote (home.string()) + " " + shellQuote (render) + " --quiet --list-params");
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_NE (listed.output.find ((installed ("lib/clap") / ZQR_SUM_CLAP_FILE).string()), std::string::npos) << listed.output;
    EXPECT_NE (listed.output.find ((installed ("lib/clap") / ZQR_SEND_CLAP_FILE).string()), std::string::npos) << listed.output;

    for (auto* tool : { "zqr-render", "zqr-bridge" })
    {
        const auto binary = shellQuote (installed (std::string ("bin/") + tool).string());
        EXPECT_EQ (runCommand (binary + " --version").output, std::string (tool) + " " ZQR_VERSION_STRING "\n");

        // Every line of --help but the title is in the man page as written.
        const auto page = manPageText (installed (std::string ("share/man/man1/") + tool + ".1.gz"));
        std::istringstream help (runCommand (binary + " --help").output);
        std::string line;
        std::getline (help, line);
        int lines = 0;
        while (std::getline (help, line))
        {
            if (line.empty())
                continue;
            ++lines;
            EXPECT_NE (page.find (line + "\n"), std::string::npos) << tool << " man page lacks: " << line;
        }
        EXPECT_GT (lines, 10) << tool;
    }
}

TEST_F (InstalledPackage, RemovingItLeavesNothingBehind)
{
    const auto removed = runCommand (dpkg() + " --purge zqr");
    ASSERT_EQ (removed.exitCode, 0) << removed.output;
    std::set<std::string> left;
    for (auto& f : filesUnder (root))
        if (f.rfind ("var/lib/dpkg/", 0) != 0 && f.rfind ("var/log/", 0) != 0)
            left.insert (f);
    EXPECT_TRUE (left.empty()) << left.size() << " files left, first: " << *left.begin();
    EXPECT_FALSE (fs::exists (root / "usr/lib/lv2")) << "empty bundle folders left behind";
}

// The user install puts everything where hosts and the shell look in a home, and its uninstall
// takes exactly that away again: another plug-in in the same folders stays.
TEST (UserInstall, InstallsIntoTheHomeAndUninstallRemovesOnlyItsOwn)
{
    const auto home = kWork / "user-home";
    fs::remove_all (home);
    fs::create_directories (home / ".clap");
    std::ofstream (home / ".clap" / "Someone Else.clap") << "not ours";
    // What an earlier build installed under the LV2 folder names it used then.
    for (auto* former : { "ZQR Send.lv2", "ZQR Sum.lv2" })
    {
        fs::create_directories (home / ".lv2" / former);
        std::ofstream (home / ".lv2" / former / "manifest.ttl") << "same URI";
    }

    const auto script = [&] (const char* action) {
        return runCommand ("HOME=" + shellQuote (home.string()) + " " + shellQuote (ZQR_CMAKE) + " -DACTION=" + action
                           + " -DLIST=" + shellQuote (ZQR_USER_INSTALL_LIST) + " -P " + shellQuote (ZQR_USER_INSTALL_SCRIPT));
    };

    const auto install = script ("install");
    ASSERT_EQ (install.exitCode, 0) << install.output;
    for (auto* former : { "ZQR Send.lv2", "ZQR Sum.lv2" })
        EXPECT_FALSE (fs::exists (home / ".lv2" / former)) << former << " left beside the renamed bundle";
    for (auto& p : kPlugins)
        for (auto& relative : { std::string (".clap/") + p.clapFile, std::string (".lv2/") + p.lv2Bundle + "/manifest.ttl",
                                std::string (".lv2/") + p.lv2Bundle + "/" + lv2Binary (p),
                                std::string (".vst3/") + p.vst3Bundle + "/Contents/x86_64-linux/" + p.name + ".so" })
            EXPECT_TRUE (fs::is_regular_file (home / relative)) << relative;
    for (auto* relative : { ".local/bin/zqr-render", ".local/bin/zqr-bridge", ".local/share/man/man1/zqr-render.1.gz" })
        EXPECT_TRUE (fs::is_regular_file (home / relative)) << relative;
    EXPECT_EQ (runCommand (shellQuote ((home / ".local/bin/zqr-bridge").string()) + " --version").exitCode, 0);

    const auto uninstall = script ("uninstall");
    ASSERT_EQ (uninstall.exitCode, 0) << uninstall.output;
    EXPECT_EQ (filesUnder (home), (std::set<std::string> { ".clap/Someone Else.clap" }));
}

// `cmake --install` is taken back by the uninstall target: what the manifest lists goes, with
// the bundle folders it leaves empty; a folder that still holds someone else's file stays.
TEST (InstallManifest, UninstallRemovesTheListedFilesAndTheirEmptyBundles)
{
    const auto prefix = kWork / "prefix";
    fs::remove_all (prefix);
    const std::string ours[] = { "bin/zqr-render", "lib/lv2/ZQR Send.lv2/manifest.ttl", "lib/lv2/ZQR Send.lv2/ZQR Send.so",
                                 "lib/vst3/ZQR Send.vst3/Contents/x86_64-linux/ZQR Send.so", "share/doc/zqr/images/a.png",
                                 "lib/lv2/Shared.lv2/ours.ttl" };
    std::ofstream manifest (kWork / "install_manifest.txt");
    for (auto& f : ours)
    {
        fs::create_directories ((prefix / f).parent_path());
        std::ofstream (prefix / f) << "x";
        manifest << (prefix / f).string() << "\n";
    }
    manifest.close();
    std::ofstream (prefix / "lib/lv2/Shared.lv2/theirs.ttl") << "not ours";

    const auto removed = runCommand (shellQuote (ZQR_CMAKE) + " -DMANIFEST=" + shellQuote ((kWork / "install_manifest.txt").string())
                                     + " -P " + shellQuote (ZQR_UNINSTALL_SCRIPT));
    ASSERT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_EQ (filesUnder (prefix), (std::set<std::string> { "lib/lv2/Shared.lv2/theirs.ttl" }));
    for (auto* folder : { "lib/lv2/ZQR Send.lv2", "lib/vst3/ZQR Send.vst3", "share/doc/zqr" })
        EXPECT_FALSE (fs::exists (prefix / folder)) << folder;
}

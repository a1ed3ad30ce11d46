#include "SumEditorSupport.h"

#include <cstdlib>

namespace sumeditortest
{
namespace
{
// JUCE's message manager for the whole run, and a settings home of the editor tests' own.
class EditorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto home = outputFolder().getChildFile ("sum-editor-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorEnvironment());
} // namespace

juce::File outputFolder()
{
    const char* out = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    auto folder = juce::File (out != nullptr ? out : "/tmp/zqr-test-output");
    folder.createDirectory();
    return folder;
}

void forgetSettings()
{
    juce::File ("~/ZQR/ZQR.settings").deleteFile();
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = outputFolder().getChildFile ("sum-editor");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (stream.openedOk())
        png.writeImageToStream (image, stream);
    return file;
}
} // namespace sumeditortest

#include "SumEditorSupport.h"

#include "support/TestImages.h"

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
    return zqrtest::testOutputFolder();
}

void forgetSettings()
{
    juce::File ("~/ZQR/ZQR.settings").deleteFile();
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    return zqrtest::savePng (image, "sum-editor", name);
}
} // namespace sumeditortest

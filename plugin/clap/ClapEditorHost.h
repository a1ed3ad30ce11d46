/*
 * Owns a processor's editor on behalf of a CLAP host and embeds it as a child of the host's X11
 * window. create must come first; the other calls return false while no editor exists. destroy
 * undoes create and also runs from the destructor. The class listens to the editor's own resizes
 * so it can ask the host for them.
 */
#pragma once

#include "plugin/clap/ClapHostExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zqrclap
{
    // The processor's editor embedded in the host's X11 window. All calls [main-thread].
    class ClapEditorHost final : private juce::ComponentListener
    {
    public:
        ClapEditorHost (juce::AudioProcessor& processor, const HostExtensions& hostExtensions);
        ~ClapEditorHost() override;

        static bool isApiSupported (const char* api, bool isFloating);

        bool create (const char* api, bool isFloating);
        void destroy();
        bool getSize (uint32_t& width, uint32_t& height) const;
        bool canResize() const;
        bool getResizeHints (clap_gui_resize_hints_t& hints) const;
        bool adjustSize (uint32_t& width, uint32_t& height) const;
        bool setSize (uint32_t width, uint32_t height);
        bool setParent (const clap_window_t* window);
        bool show();
        bool hide();

        bool exists() const noexcept { return editor != nullptr; }

    private:
        double scale() const;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        juce::AudioProcessor& processor;
        // Held by reference, so the host extensions must outlive this object.
        const HostExtensions& ext;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool attached = false;
        bool resizingForHost = false;
    };
}

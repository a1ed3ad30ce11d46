/*
 * Drives one processor's editor for the CLAP GUI calls. create makes the editor and registers it
 * with the main-thread pump, setParent embeds it in the host's X11 window, and destroy reverses
 * both. Host sizes are in physical pixels and the editor works in logical ones, so every size
 * crossing goes through scale(): the peer's platform factor when there is a peer, otherwise the
 * primary display's. Resizes made for the host run under resizingForHost, so the listener does not
 * send them back as requests.
 */
#include "plugin/clap/ClapEditorHost.h"

#include "plugin/clap/ClapMainThreadPump.h"

#include <cmath>
#include <cstring>

namespace zqrclap
{

ClapEditorHost::ClapEditorHost (juce::AudioProcessor& p, const HostExtensions& hostExtensions)
    : processor (p), ext (hostExtensions)
{
}

ClapEditorHost::~ClapEditorHost()
{
    destroy();
}

bool ClapEditorHost::isApiSupported (const char* api, bool isFloating)
{
    // Only embedded X11 is supported; floating windows and every other API are refused.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool ClapEditorHost::create (const char* api, bool isFloating)
{
    // A second create without destroy fails instead of replacing the editor.
    if (editor != nullptr || ! isApiSupported (api, isFloating) || ! processor.hasEditor())
        return false;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    editor->addComponentListener (this);
    MainThreadPump::instance().editorOpened();
    return true;
}

void ClapEditorHost::destroy()
{
    if (editor == nullptr)
        return;

    editor->removeComponentListener (this);
    if (attached)
        editor->removeFromDesktop();
    attached = false;

    // The editor's destructor tells the processor it is gone.
    editor.reset();
    // Matches the editorOpened in create, because this line is reached only when an editor exists.
    MainThreadPump::instance().editorClosed();
}

double ClapEditorHost::scale() const
{
    if (editor != nullptr)
        if (auto* peer = editor->getPeer())
            return peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

bool ClapEditorHost::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    // Logical size times scale. For example, an 800 by 600 editor at scale 1.5 reports 1200 by
    // 900.
    width = (uint32_t) juce::roundToInt (editor->getWidth() * s);
    height = (uint32_t) juce::roundToInt (editor->getHeight() * s);
    return true;
}

bool ClapEditorHost::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapEditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;

    hints = {};
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto aspect = constrainer->getFixedAspectRatio();
        if (aspect > 0.0)
        {
            hints.preserve_aspect_ratio = true;
            // The ratio is sent scaled by 1000. For example, an aspect of 1.333 becomes 1333 by
            // 1000.
            hints.aspect_ratio_width = (uint32_t) juce::roundToInt (aspect * 1000.0);
            hints.aspect_ratio_height = 1000;
        }
    }
    return true;
}

bool ClapEditorHost::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // A fixed-size editor answers any proposal with its current size.
    if (! canResize())
        return getSize (width, height);

    const auto s = scale();
    auto bounds = juce::Rectangle<int> (juce::roundToInt (width / s), juce::roundToInt (height / s));

    if (auto* constrainer = editor->getConstrainer())
    {
        // Limits are 32768 pixels square. The stretch flags treat the change as a drag of the
        // bottom-right edges, so the top-left stays put.
        const auto limits = juce::Rectangle<int> (0, 0, 1 << 15, 1 << 15);
        constrainer->checkBounds (bounds, editor->getLocalBounds(), limits, false, false, true, true);
    }

    width = (uint32_t) juce::roundToInt (bounds.getWidth() * s);
    height = (uint32_t) juce::roundToInt (bounds.getHeight() * s);
    return true;
}

bool ClapEditorHost::setSize (uint32_t width, uint32_t height)
{
    uint32_t currentW = 0, currentH = 0;
    if (! getSize (currentW, currentH))
        return false;

    // An unchanged size succeeds even for a fixed-size editor.
    if (width == currentW && height == currentH)
        return true;

    if (! canResize())
        return false;

    auto w = width, h = height;
    // The request is first fitted to the constrainer, so the editor can end at a size other than
    // the one asked for.
    adjustSize (w, h);
    const auto s = scale();

    const juce::ScopedValueSetter<bool> guard (resizingForHost, true);
    editor->setSize (juce::roundToInt (w / s), juce::roundToInt (h / s));
    return true;
}

bool ClapEditorHost::setParent (const clap_window_t* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr
        || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    if (attached)
        editor->removeFromDesktop();

    editor->addToDesktop (0, reinterpret_cast<void*> (window->x11));
    // Success means the editor actually reached the desktop, and only then is it shown.
    attached = editor->isOnDesktop();
    if (attached)
        editor->setVisible (true);
    return attached;
}

bool ClapEditorHost::show()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (true);
    return true;
}

bool ClapEditorHost::hide()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (false);
    return true;
}

void ClapEditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Sizes chosen by the editor itself (its scale menu) are asked of the host; sizes the host
    // set are not echoed back.
    if (! wasResized || resizingForHost || ! attached || ext.gui == nullptr || ext.gui->request_resize == nullptr)
        return;

    uint32_t w = 0, h = 0;
    if (getSize (w, h))
        ext.gui->request_resize (ext.host, w, h);
}

}

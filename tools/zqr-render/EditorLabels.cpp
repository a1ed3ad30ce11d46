#include "tools/zqr-render/EditorLabels.h"

namespace zqrrender
{
namespace
{
struct EditorLabel
{
    const char* folded;
    const char* ids; // space-separated, the Sum's first where both plug-ins show the label
};

// The captions the editors print where they differ from the host's parameter names: the
// short forms a small Sum editor falls back to (THRESH, COLL, ...) and the Send's knob
// captions (LINK, SUM DRIVE, TO SUM, DRY/WET, HPF, LPF, TRIM). The host's names and the
// parameter IDs are matched before this table.
const EditorLabel kEditorLabels[] = {
    { "thresh", "threshold" }, { "thr", "threshold" },
    { "rat", "ratio" },
    { "coll", "collapse" },
    { "atk", "attack" },
    { "rel", "release" },
    { "auto", "autorelease" },
    { "gain", "makeup" },
    { "link", "stereolink" },
    { "hpf", "globaldethpf dethpf" },
    { "lpf", "globaldetlpf detlpf" },
    { "law", "dist" },
    { "sumdrive", "sendtosum" }, { "drive", "sendtosum" }, { "tosum", "sendtosum" },
    { "dw", "drywet" },
    { "trim", "inputtrim" },
};
} // namespace

juce::StringArray parameterIdsForEditorLabel (const juce::String& label)
{
    const auto folded = label.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");

    for (const auto& entry : kEditorLabels)
        if (folded == entry.folded)
            return juce::StringArray::fromTokens (entry.ids, " ", "");

    return {};
}
} // namespace zqrrender

#pragma once

#include <juce_core/juce_core.h>

namespace zqrrender
{
// The parameter IDs an editor caption may stand for, most likely first ("HPF" is the Sum's
// globaldethpf and a Send's dethpf). The label is compared folded: case, spaces and
// punctuation ignored, so "SUM DRIVE", "Sum Drive" and "sumdrive" are one label. Empty when the
// label is none the editors show in place of the host's name.
juce::StringArray parameterIdsForEditorLabel (const juce::String& label);
} // namespace zqrrender

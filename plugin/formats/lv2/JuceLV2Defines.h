#pragma once

// JUCE's LV2 client includes this file for its URI. The build defines JucePlugin_LV2URI per
// plug-in instead: Debian's JUCE falls back to the plug-in's name as URI when it is not
// defined before the client's settings check, which runs before this include.

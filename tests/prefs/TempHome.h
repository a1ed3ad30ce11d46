#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// Points HOME at a fresh empty folder for the life of the object, so that "~/ZQR/ZQR.settings"
// never touches the real user's settings. JUCE reads HOME each time it expands "~".
class TempHome
{
public:
    TempHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home, hadPrevious = true;

        char pattern[] = "/tmp/zqr-home-XXXXXX";
        folder = juce::File (juce::String (mkdtemp (pattern)));
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (hadPrevious)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("ZQR").getChildFile ("ZQR.settings"); }

    /** Writes a settings file holding exactly these key/value pairs. */
    void writeSettings (const juce::StringPairArray& values) const
    {
        juce::XmlElement root ("PROPERTIES");
        for (const auto& key : values.getAllKeys())
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", values[key]);
        }
        settingsFile().getParentDirectory().createDirectory();
        root.writeTo (settingsFile());
    }

    /** One stored value, read straight from the file; "<absent>" when missing. */
    juce::String storedValue (const juce::String& key) const
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->getStringAttribute ("name") == key)
                    return e->getStringAttribute ("val");
        return "<absent>";
    }

private:
    juce::File folder;
    std::string previous;
    bool hadPrevious = false;
};

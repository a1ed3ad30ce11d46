/*
 * Hosts a Linux VST3 plug-in for tests. Vst3Module opens the bundle's shared object, runs its
 * entry point and lists the factory's classes. Vst3Instance creates the audio component and its
 * edit controller from that factory, connects them, and drives them with stereo 32-bit blocks. A
 * caller builds the module, then an instance, checks each one's error, and calls activate before
 * process. Host objects handed to the plug-in are plain stack or member objects whose reference
 * counting does nothing. Destroying the module runs the plug-in's ModuleExit, so its instances
 * should be destroyed first.
 */
#include "tools/vst3-host/Vst3TestHost.h"

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>

#include <climits>
#include <cstring>

using namespace Steinberg;

namespace zqrtest
{
namespace
{
// Converts a zero-terminated UTF-16 string to UTF-8 one unit at a time: below 0x80 gives one byte,
// below 0x800 two, and anything else three. For example 'é' (0xE9) becomes 0xC3 0xA9; the cast
// keeps just the 16-bit unit.
std::string utf8 (const Vst::TChar* s)
{
    std::string out;
    for (; *s != 0; ++s)
    {
        const auto c = (uint32_t) (uint16_t) *s;
        if (c < 0x80) out += (char) c;
        else if (c < 0x800) { out += (char) (0xC0 | (c >> 6)); out += (char) (0x80 | (c & 0x3F)); }
        else { out += (char) (0xE0 | (c >> 12)); out += (char) (0x80 | ((c >> 6) & 0x3F)); out += (char) (0x80 | (c & 0x3F)); }
    }
    return out;
}

// UTF-8 to the SDK's UTF-16, as far as 127 units go; returns the units written.
int toUtf16 (const std::string& text, Vst::String128& utf16)
{
    // The stop at 126 leaves room for a surrogate pair and the terminator. At length 125 a pair
    // fills 125 and 126, and the zero goes into 127, the last of the 128 units.
    int length = 0;
    for (size_t i = 0; i < text.size() && length < 126;)
    {
        const auto c = (unsigned char) text[i];
        // The lead byte sets how many continuation bytes follow, each adding six bits. For '€' (E2
        // 82 AC), extra is 2 and cp goes 0x2, then 0x82, then 0x20AC. A sequence cut short at the
        // end of the text keeps the bits read so far.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
        for (int k = 1; k <= extra && i + (size_t) k < text.size(); ++k)
            cp = (cp << 6) | ((unsigned char) text[i + (size_t) k] & 0x3Fu);
        i += (size_t) extra + 1;
        // Code points past the 16-bit range become a pair: U+1F600 gives 0xD83D and then 0xDE00.
        if (cp >= 0x10000)
        {
            utf16[length++] = (Vst::TChar) (0xD800 + ((cp - 0x10000) >> 10));
            utf16[length++] = (Vst::TChar) (0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
        {
            utf16[length++] = (Vst::TChar) cp;
        }
    }
    utf16[length] = 0;
    return length;
}

// The host's objects here live on the stack or inside their owner: no reference counting and
// no other interfaces.
template <typename Interface>
class HostObject : public Interface
{
public:
    virtual ~HostObject() = default;
    // No other interface is handed out, and addRef and release never free anything, so only the
    // owner decides the object's lifetime.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One value per parameter at sample 0: all the queue a block here needs.
class OneValueQueue : public HostObject<Vst::IParamValueQueue>
{
public:
    OneValueQueue (Vst::ParamID idIn, Vst::ParamValue v) : id (idIn), value (v) {}
    virtual ~OneValueQueue() = default;
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // Only point 0 exists, at sample offset 0, so the value holds from the block's first sample;
    // any other index fails.
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kInvalidArgument;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class Changes : public HostObject<Vst::IParameterChanges>
{
public:
    virtual ~Changes() = default;
    // The plug-in gets pointers into this vector, so it must not grow while a block is being
    // processed.
    std::vector<OneValueQueue> queues;
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

// What the host hands for the plug-in's own parameter changes: takes every point and keeps
// none. Hosts always hand one; some plug-ins complain on every block without it.
class DiscardingQueue : public HostObject<Vst::IParamValueQueue>
{
public:
    virtual ~DiscardingQueue() = default;
    Vst::ParamID id = 0;
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 0; }
    tresult PLUGIN_API getPoint (int32, int32&, Vst::ParamValue&) override { return kResultFalse; }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32& index) override
    {
        index = 0;
        return kResultOk;
    }
};

class DiscardingChanges : public HostObject<Vst::IParameterChanges>
{
public:
    virtual ~DiscardingChanges() = default;
    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }
    // Every call returns the same queue with its id overwritten, so the plug-in may add changes
    // for any number of parameters and all of them are dropped.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        queue.id = id;
        index = 0;
        return &queue;
    }

private:
    DiscardingQueue queue;
};

// Asks an object for an interface and returns null for a null object or a refusal. By COM
// convention the result carries a reference that the caller releases.
template <typename T>
T* query (FUnknown* object, const TUID iid)
{
    void* out = nullptr;
    if (object == nullptr || object->queryInterface (iid, &out) != kResultOk)
        return nullptr;
    return static_cast<T*> (out);
}
} // namespace

Vst3Module::Vst3Module (const std::string& bundle)
{
    // For "/x/Foo.vst3" the stem is "Foo.vst3", the name "Foo" and the library
    // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". With no slash the whole argument is the stem,
    // since npos + 1 is 0.
    const auto stem = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto name = stem.substr (0, stem.size() - std::strlen (".vst3"));
    const auto path = bundle + "/Contents/x86_64-linux/" + name + ".so";
    // RTLD_NOW resolves every symbol at load time, so a missing one shows up here as an error.
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }
    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    // ModuleEntry must run, and succeed, before the factory is asked for anything.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        error = "no ModuleEntry/GetPluginFactory";
        return;
    }
    auto* f = getFactory();
    if (f == nullptr)
    {
        error = "no factory";
        return;
    }
    PFactoryInfo fi;
    if (f->getFactoryInfo (&fi) == kResultOk)
        factoryVendor = fi.vendor;
    auto* f2 = query<IPluginFactory2> (f, IPluginFactory2::iid);
    for (int32 i = 0; i < f->countClasses(); ++i)
    {
        Vst3ClassInfo info;
        PClassInfo2 ci2;
        PClassInfo ci;
        // The second factory interface adds vendor, version and subcategories; the first gives
        // only name, category and class id.
        if (f2 != nullptr && f2->getClassInfo2 (i, &ci2) == kResultOk)
        {
            info.name = ci2.name;
            info.vendor = ci2.vendor;
            info.version = ci2.version;
            info.category = ci2.category;
            info.subCategories = ci2.subCategories;
            std::memcpy (info.cid, ci2.cid, 16);
        }
        else if (f->getClassInfo (i, &ci) == kResultOk)
        {
            info.name = ci.name;
            info.category = ci.category;
            std::memcpy (info.cid, ci.cid, 16);
        }
        // Pushed even when both lookups fail, so classes keeps the factory's indices.
        classes.push_back (info);
    }
    if (f2 != nullptr)
        f2->release();
    // Set only on full success; every earlier failure sets error and returns before reaching here.
    factory = f;
}

Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        static_cast<IPluginFactory*> (factory)->release();
    // Kept mapped: JUCE's process-wide objects outlive the factory in some hosts too.
    if (handle != nullptr)
        if (auto exitFn = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exitFn();
}

struct Vst3Instance::Impl
{
    Vst::HostApplication hostApp;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool active = false;
    double rate = 48000.0;

    // Tears down in the reverse order of setup. It stops processing and deactivates, disconnects
    // both ways, releases the queried interfaces, then terminates and releases the controller and
    // the component.
    ~Impl()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* u : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint, (FUnknown*) processor })
            if (u != nullptr)
                u->release();
        if (controller != nullptr) { controller->terminate(); controller->release(); }
        if (component != nullptr) { component->terminate(); component->release(); }
    }
};

Vst3Instance::Vst3Instance (Vst3Module& module)
{
    auto* factory = static_cast<IPluginFactory*> (module.factory);
    const Vst3ClassInfo* audioClass = nullptr;
    // Takes the last class whose category is the audio effect class and skips every other class.
    for (auto& c : module.classes)
        if (c.category == kVstAudioEffectClass)
            audioClass = &c;
    // On any failure from here on, error is set and impl is never assigned, so callers must check
    // error before any other call. A partly built Impl is destroyed with p and releases what it
    // holds.
    if (factory == nullptr || audioClass == nullptr)
    {
        error = "no audio class";
        return;
    }

    auto p = std::make_unique<Impl>();
    void* obj = nullptr;
    if (factory->createInstance (reinterpret_cast<const char*> (audioClass->cid), Vst::IComponent::iid, &obj) != kResultOk)
    {
        error = "createInstance(IComponent) failed";
        return;
    }
    p->component = static_cast<Vst::IComponent*> (obj);
    if (p->component->initialize (&p->hostApp) != kResultOk)
    {
        error = "component initialize failed";
        return;
    }
    p->processor = query<Vst::IAudioProcessor> (p->component, Vst::IAudioProcessor::iid);

    TUID controllerId;
    // A separate controller class is created and initialised with the same host application.
    // Without one, the component is asked whether it is itself the controller.
    if (p->component->getControllerClassId (controllerId) == kResultOk
        && factory->createInstance (controllerId, Vst::IEditController::iid, &obj) == kResultOk)
    {
        p->controller = static_cast<Vst::IEditController*> (obj);
        p->controller->initialize (&p->hostApp);
    }
    else
    {
        p->controller = query<Vst::IEditController> (p->component, Vst::IEditController::iid);
    }
    if (p->processor == nullptr || p->controller == nullptr)
    {
        error = "no processor or controller";
        return;
    }
    p->componentPoint = query<Vst::IConnectionPoint> (p->component, Vst::IConnectionPoint::iid);
    p->controllerPoint = query<Vst::IConnectionPoint> (p->controller, Vst::IConnectionPoint::iid);
    // Connected in both directions so messages can pass from component to controller and back.
    // Plug-ins without connection points work unconnected.
    if (p->componentPoint != nullptr && p->controllerPoint != nullptr)
    {
        p->componentPoint->connect (p->controllerPoint);
        p->controllerPoint->connect (p->componentPoint);
    }
    impl = std::move (p);
}

Vst3Instance::~Vst3Instance() = default;

std::vector<Vst3ParamInfo> Vst3Instance::params() const
{
    std::vector<Vst3ParamInfo> out;
    // Indices whose info can't be read are skipped, so the list may be shorter than the count.
    for (int32 i = 0; i < impl->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo pi {};
        if (impl->controller->getParameterInfo (i, pi) != kResultOk)
            continue;
        out.push_back ({ pi.id, utf8 (pi.title), utf8 (pi.units), pi.stepCount, pi.defaultNormalizedValue, pi.flags });
    }
    return out;
}

// Rebuilds the whole list on every call and matches the title exactly; UINT32_MAX means no match.
uint32_t Vst3Instance::idOf (const std::string& title) const
{
    for (auto& p : params())
        if (p.title == title)
            return p.id;
    return UINT32_MAX;
}

std::string Vst3Instance::text (uint32_t id, double normalized) const
{
    Vst::String128 s {};
    if (impl->controller->getParamStringByValue (id, normalized, s) != kResultOk)
        return "<none>";
    return utf8 (s);
}

double Vst3Instance::normalized (uint32_t id) const { return impl->controller->getParamNormalized (id); }

bool Vst3Instance::setControllerValue (uint32_t id, double normalized)
{
    return impl->controller->setParamNormalized (id, normalized) == kResultOk;
}

bool Vst3Instance::normalizedFromText (uint32_t id, const std::string& text, double& normalized) const
{
    Vst::String128 utf16 {};
    // Text beyond 126 units is cut off before the controller parses it.
    toUtf16 (text, utf16);
    Vst::ParamValue value = 0.0;
    if (impl->controller->getParamValueByString (id, utf16, value) != kResultOk)
        return false;
    normalized = value;
    return true;
}

// Follows the SDK's order: bus arrangements, bus activation, process setup, setActive, then
// setProcessing. It sets up one stereo input bus and one stereo output bus, with 32-bit samples in
// realtime mode.
bool Vst3Instance::activate (double sampleRate, int32_t maxBlock, bool startProcessing)
{
    impl->rate = sampleRate;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    impl->processor->setBusArrangements (&stereo, 1, &stereo, 1);
    impl->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    impl->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
    if (impl->processor->setupProcessing (setup) != kResultOk)
        return false;
    if (impl->component->setActive (true) != kResultOk)
        return false;
    // Without startProcessing the component is active but not processing. active still becomes
    // true, so deactivate and the destructor call setProcessing(false) anyway.
    if (startProcessing)
        impl->processor->setProcessing (true);
    impl->active = true;
    return true;
}

void Vst3Instance::deactivate()
{
    if (! impl->active)
        return;
    impl->processor->setProcessing (false);
    impl->component->setActive (false);
    impl->active = false;
}

uint32_t Vst3Instance::latency() const { return impl->processor->getLatencySamples(); }

namespace
{
// Wraps two-channel buffers in one input bus and one output bus, then calls process once. The
// const_casts are there because the SDK's buffer fields are not const.
bool processBlock (Vst::IAudioProcessor& processor, const float* const* in, float* const* out, int32_t frames,
                   Vst::ProcessContext* context, Vst::IParameterChanges* changes)
{
    Vst::AudioBusBuffers inputs {}, outputs {};
    inputs.numChannels = 2;
    inputs.channelBuffers32 = const_cast<float**> (in);
    outputs.numChannels = 2;
    outputs.channelBuffers32 = const_cast<float**> (out);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = changes;
    // Lives for this block only; whatever the plug-in reports back is discarded.
    DiscardingChanges outputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = context;
    return processor.process (data) == kResultOk;
}
} // namespace

bool Vst3Instance::process (const float* const* in, float* const* out, int32_t frames, int64_t position, bool playing,
                            const std::vector<std::pair<uint32_t, double>>& changes)
{
    Changes paramChanges;
    for (auto& c : changes)
        paramChanges.queues.emplace_back (c.first, c.second);

    Vst::ProcessContext context {};
    // Tempo is fixed at 120 and marked valid. The playing flag and projectTimeSamples give the
    // transport state and position that the plug-in sees.
    context.state = (playing ? Vst::ProcessContext::kPlaying : 0) | Vst::ProcessContext::kTempoValid;
    context.sampleRate = impl->rate;
    context.projectTimeSamples = position;
    context.tempo = 120.0;
    return processBlock (*impl->processor, in, out, frames, &context, &paramChanges);
}

bool Vst3Instance::processWithoutContext (const float* const* in, float* const* out, int32_t frames)
{
    // With no process context the plug-in sees no transport or tempo; the changes are an empty
    // list rather than null.
    Changes none;
    return processBlock (*impl->processor, in, out, frames, nullptr, &none);
}

bool Vst3Instance::saveState (std::vector<uint8_t>& bytes) const
{
    MemoryStream stream;
    if (impl->component->getState (&stream) != kResultOk)
        return false;
    bytes.assign (stream.getData(), stream.getData() + stream.getSize());
    return true;
}

bool Vst3Instance::loadState (const std::vector<uint8_t>& bytes)
{
    // As hosts do: the component first, then the controller with the same bytes.
    MemoryStream forComponent (const_cast<uint8_t*> (bytes.data()), (TSize) bytes.size());
    if (impl->component->setState (&forComponent) != kResultOk)
        return false;
    // A fresh stream over the same bytes, since the component's read has moved the first stream's
    // position. The controller's result is not checked.
    MemoryStream forController (const_cast<uint8_t*> (bytes.data()), (TSize) bytes.size());
    impl->controller->setComponentState (&forController);
    return true;
}

void* Vst3Instance::editController() const { return impl->controller; }
}

namespace zqrtest
{
bool Vst3Instance::setChannelContext (const std::string& name, uint32_t argb)
{
    // Returns false when the controller lacks the channel-context interface; otherwise the
    // reference that query added is released at the end.
    auto* listener = query<Vst::ChannelContext::IInfoListener> (impl->controller, Vst::ChannelContext::IInfoListener::iid);
    if (listener == nullptr)
        return false;

    Vst::String128 utf16 {};
    const int length = toUtf16 (name, utf16);

    // The attribute list starts with one reference, which is dropped after the call. The name
    // length counts UTF-16 units without the terminator.
    auto* list = new Vst::HostAttributeList();
    list->setString (Vst::ChannelContext::kChannelNameKey, utf16);
    list->setInt (Vst::ChannelContext::kChannelNameLengthKey, (int64) length);
    list->setInt (Vst::ChannelContext::kChannelColorKey, (int64) argb);
    const bool ok = listener->setChannelContextInfos (list) == kResultOk;
    list->release();
    listener->release();
    return ok;
}
} // namespace zqrtest

/*
 * Plays the part of an LV2 host on top of lilv. Construction loads the bundle, reads the
 * parameters from its description, instantiates the plug-in, connects its ports and activates it;
 * if that fails, error() holds a text and there is no instance to run. After that, set and request
 * only queue messages. A run writes them as patch messages into the input sequence, processes the
 * block and decodes the plug-in's replies, which report then hands out until the next run. Numeric
 * ids from one URI table tie messages, replies and parameters together.
 */
#include "Lv2Host.h"

#include "PluginHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace host
{
namespace
{
// Terms of the RDF and RDFS vocabularies, which the description uses beside LV2's own.
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr const char* rdfValue  = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfType   = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

/** The host's URI table: the plug-in maps every URI it uses when it is instantiated. */
struct UridTable
{
    // The two containers mirror each other: ids gives the number of a URI, and uris holds that URI
    // at the index of the number.
    std::unordered_map<std::string, LV2_URID> ids;
    // Index 0 is taken from the start because LV2 reserves the id 0 for "no URI"; the first URI
    // mapped gets 1.
    std::vector<std::string> uris { "" };

    LV2_URID map (const char* uri)
    {
        // The next free id is offered, but emplace keeps an existing entry, so mapping a URI again
        // returns its first id.
        const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size());

        if (added)
            uris.emplace_back (uri);

        return it->second;
    }

    const char* unmap (LV2_URID id) const { return id < uris.size() ? uris[id].c_str() : nullptr; }
};

/** Sequence buffers must be 64-bit aligned. */
struct AtomBuffer
{
    // Rounds up to whole 64-bit words: 10 bytes become 2 words, and capacity() then says 16.
    explicit AtomBuffer (size_t bytes) : storage ((bytes + 7) / 8) {}
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    uint32_t capacity() const { return (uint32_t) (storage.size() * 8); }
    std::vector<uint64_t> storage;
};

// One patch message waiting for the next run. The type picks the atom in which a patch:Set carries
// its value, and sample is the offset within the block.
struct Message
{
    LV2_URID kind = 0, property = 0;   // property 0: none (a patch:Get of everything)
    Lv2Host::Type type = Lv2Host::Type::other;
    float value = 0.0f;
    int sample = 0;
};

// Returns a copy, so the node may be freed straight afterwards; a null node gives an empty string.
std::string asString (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : ""; }
} // namespace

// The features, the options and the connected ports hold pointers to members of this object, so it
// must stay at one address for as long as the instance lives. The order of the members matters
// too, since some initialisers use earlier ones.
struct Lv2Host::Impl
{
    // Comes first because the patch ids below are mapped while the members are being initialised.
    UridTable urids;
    // LV2 takes plain C functions, so the lambdas capture nothing and find the object through the
    // handle.
    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Impl*> (h)->urids.map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Impl*> (h)->urids.unmap (id); } };

    // The options point at these variables instead of copying them. The sequence size equals the
    // capacity of controlOut, 131072 bytes.
    int32_t maxBlock = 0, minBlock = 1, sequenceSize = 1 << 17;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    // Its data is set in the constructor, once the option list has been filled.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list ends at the first null pointer, as LV2 requires.
    std::array<const LV2_Feature*, 5> features { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string error;

    std::vector<Parameter> parameters;
    std::vector<std::string> classes;

    std::array<std::vector<float>, 2> inputs, outputs;
    std::vector<float> controls;                       // one value per port; control ports read or write theirs
    AtomBuffer controlIn { 1 << 16 }, controlOut { 1 << 17 };
    uint32_t controlInPort = UINT32_MAX, controlOutPort = UINT32_MAX;
    LV2_Atom_Forge forge {};

    std::vector<Message> queued;
    std::vector<int> parameterOfUrid;                  // parameter index by URID, -1 for none
    std::vector<Report> reports;                       // by parameter index; type other: no report

    LV2_URID id (const char* uri) { return urids.map (uri); }
    const LV2_URID patchSet = id (LV2_PATCH__Set), patchGet = id (LV2_PATCH__Get),
                   patchProperty = id (LV2_PATCH__property), patchValue = id (LV2_PATCH__value);

    // Compares with ids the forge has mapped, so the forge must be initialised first.
    Type typeOf (LV2_URID atomType)
    {
        if (atomType == forge.Bool)   return Type::boolean;
        if (atomType == forge.Int)    return Type::integer;
        if (atomType == forge.Float)  return Type::real;
        return Type::other;
    }

    Impl (double sampleRate, int maxBlockSize, BlockLengths lengths, int longestRun) : maxBlock (maxBlockSize)
    {
        // Before readDescription, which sorts parameter types by the forge's ids.
        lv2_atom_forge_init (&forge, &mapFeatureData);

        const auto sizeType = id (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), sizeType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), sizeType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), sizeType, &sequenceSize },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        // Taken after the assignment, because filling the vector allocates its storage.
        optionsFeature.data = options.data();

        // Without the bounded promise the list gets shorter: maximumOnly keeps the options and
        // drops the bounded feature, while any other choice puts null in the third place and so
        // ends the list after the two URI features.
        if (lengths != BlockLengths::bounded)
            features = { &mapFeature, &unmapFeature, lengths == BlockLengths::maximumOnly ? &optionsFeature : nullptr, nullptr, nullptr };

        // The closing slash marks the URI as a folder, so that the relative names in the manifest
        // resolve inside the bundle.
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (lv2Bundle().getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        // The manifest names the plug-in; its description (dsp.ttl) is read as hosts read it, on demand.
        auto* pluginUri = lilv_new_uri (world, MORVANE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_world_load_resource (world, pluginUri);
        lilv_node_free (pluginUri);

        // Returning early leaves instance null, which the destructor allows for.
        if (plugin == nullptr)
        {
            error = "no plug-in " MORVANE_LV2_URI " in " + lv2Bundle().getFullPathName().toStdString();
            return;
        }

        readDescription();

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

        if (instance == nullptr)
        {
            error = "the plug-in did not instantiate";
            return;
        }

        // The buffers fit the longest run, even one beyond the announced maximum: with a maximum
        // of 512 and a longest run of 700 they hold 700 samples while the option still says 512.
        connectPorts (std::max (maxBlockSize, longestRun));
        lilv_instance_activate (instance);

        // Every URI is mapped by now: replies are matched to parameters without allocating.
        parameterOfUrid.assign (urids.uris.size(), -1);
        reports.resize (parameters.size());
        // Up to 4096 messages can be queued between two runs without the vector growing, since
        // clearing it keeps its capacity.
        queued.reserve (4096);

        // The lookup table was sized just before, so this relies on the parameters' URIs having
        // their ids already.
        for (size_t i = 0; i < parameters.size(); ++i)
            parameterOfUrid[id (parameters[i].uri.c_str())] = (int) i;
    }

    ~Impl()
    {
        if (instance != nullptr)
        {
            // Opposite to the order of creation: the instance goes before the world that holds its
            // description.
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    // Collects the properties the plug-in declares as patch:writable. The results are copied into
    // plain strings and numbers, so the lilv nodes can be freed at the end.
    void readDescription()
    {
        auto node = [this] (const char* uri) { return lilv_new_uri (world, uri); };
        auto* writable = node (LV2_PATCH__writable);
        auto* range = node (rdfsRange);
        auto* label = node (rdfsLabel);
        auto* value = node (rdfValue);
        auto* type = node (rdfType);
        auto* symbol = node (LV2_CORE__symbol);
        auto* scalePoint = node (LV2_CORE__scalePoint);
        auto* defaultNode = node (LV2_CORE__default);
        auto* minimumNode = node (LV2_CORE__minimum);
        auto* maximumNode = node (LV2_CORE__maximum);

        const auto number = [this] (const LilvNode* subject, const LilvNode* predicate)
        {
            auto* found = lilv_world_get (world, subject, predicate, nullptr);
            // NaN stands for a value the description does not give, so a missing minimum differs
            // from a minimum of 0.
            const auto result = found != nullptr ? lilv_node_as_float (found) : std::nanf ("");
            lilv_node_free (found);
            return result;
        };

        const auto text = [this] (const LilvNode* subject, const LilvNode* predicate)
        {
            auto* found = lilv_world_get (world, subject, predicate, nullptr);
            const auto result = asString (found);
            lilv_node_free (found);
            return result;
        };

        auto* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);

        LILV_FOREACH (nodes, i, properties)
        {
            const auto* property = lilv_nodes_get (properties, i);
            Parameter p;
            p.uri = lilv_node_as_uri (property);
            p.symbol = text (property, symbol);
            p.label = text (property, label);
            // The range is a URI; it is mapped and compared with the forge's ids. Anything but
            // Bool, Int or Float becomes Type::other.
            p.type = typeOf (id (text (property, range).c_str()));
            p.defaultValue = number (property, defaultNode);
            p.minimum = number (property, minimumNode);
            p.maximum = number (property, maximumNode);

            auto* points = lilv_world_find_nodes (world, property, scalePoint, nullptr);

            LILV_FOREACH (nodes, j, points)
            {
                const auto* point = lilv_nodes_get (points, j);
                p.scalePoints.emplace_back (number (point, value), text (point, label));
            }

            lilv_nodes_free (points);
            // RDF statements have no order of their own. The pairs sort by value and then by
            // label, which gives a stable list.
            std::sort (p.scalePoints.begin(), p.scalePoints.end());
            parameters.push_back (std::move (p));
        }

        auto* classNodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), type, nullptr);

        LILV_FOREACH (nodes, i, classNodes)
            classes.push_back (lilv_node_as_uri (lilv_nodes_get (classNodes, i)));

        lilv_nodes_free (classNodes);
        lilv_nodes_free (properties);

        for (auto* n : { writable, range, label, value, type, symbol, scalePoint, defaultNode, minimumNode, maximumNode })
            lilv_node_free (n);
    }

    void connectPorts (int maxBlockSize)
    {
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // The ports will point into this vector and into the audio buffers, so none of them may be
        // resized once connected.
        controls.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        // Just the defaults are asked for. A port without one comes back as NaN and starts at 0
        // below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        for (auto& channel : inputs)  channel.assign ((size_t) maxBlockSize, 0.0f);
        for (auto& channel : outputs) channel.assign ((size_t) maxBlockSize, 0.0f);

        int audioIn = 0, audioOut = 0;

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& channels = isInput ? inputs : outputs;
                auto& counter = isInput ? audioIn : audioOut;
                // The first two audio ports of each direction get a buffer; further ones are
                // connected to null.
                lilv_instance_connect_port (instance, index, counter < 2 ? channels[(size_t) counter++].data() : nullptr);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                (isInput ? controlInPort : controlOutPort) = index;
                lilv_instance_connect_port (instance, index, (isInput ? controlIn : controlOut).sequence());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // The value is in place before the plug-in is activated, and the port goes on
                // reading or writing this element.
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }

        for (auto* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
    }

    // Turns the queue into one atom sequence. With an empty queue it still writes an empty
    // sequence, so the messages of the previous block are not played again.
    void writeMessages()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.sequence()), controlIn.capacity());
        LV2_Atom_Forge_Frame sequence;
        // The unit 0 means that the times of the events are counted in frames.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        // Events are written in the order they were queued, and an LV2 sequence must run forward
        // in time, so callers queue messages by rising sample.
        for (const auto& message : queued)
        {
            lv2_atom_forge_frame_time (&forge, message.sample);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, message.kind);

            // A patch:Get without a property asks for all parameters.
            if (message.property != 0)
            {
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, message.property);
            }

            if (message.kind == patchSet)
            {
                lv2_atom_forge_key (&forge, patchValue);

                switch (message.type)
                {
                    case Type::boolean: lv2_atom_forge_bool (&forge, message.value != 0.0f); break;
                    // Rounds to the nearest whole number, so 2.6 is sent as 3 where a plain cast
                    // would send 2.
                    case Type::integer: lv2_atom_forge_int (&forge, (int32_t) std::lround (message.value)); break;
                    case Type::real:
                    case Type::other:   lv2_atom_forge_float (&forge, message.value); break;
                }
            }

            // Closes the object, so that the next event becomes its neighbour in the sequence and
            // not a part of it.
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
        queued.clear();
    }

    void readReports()
    {
        // Cleared on each run, so a report tells of the latest block and not of an earlier one.
        std::fill (reports.begin(), reports.end(), Report {});
        const auto* sequence = controlOut.sequence();

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != forge.Object)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // The 0 ends the list of keys. A key the object lacks leaves its pointer null, which
            // the next check catches.
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

            if (property == nullptr || property->type != forge.URID || value == nullptr)
                continue;

            Report report;
            report.type = typeOf (value->type);

            // Bool and Int atoms share one layout, a 32-bit integer, so one cast reads both.
            if (value->type == forge.Bool || value->type == forge.Int)
                report.value = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
            else if (value->type == forge.Float)
                report.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            else
                report.value = std::nanf ("");

            const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;

            // Properties that are not parameters, or whose ids were handed out after the table was
            // built, are passed over. If a parameter is reported twice in a block, the later value
            // stays.
            if (urid < parameterOfUrid.size() && parameterOfUrid[urid] >= 0)
                reports[(size_t) parameterOfUrid[urid]] = report;
        }
    }
};

Lv2Host::Lv2Host (double sampleRate, int maxBlockSize, BlockLengths lengths, int longestRun)
    : impl (std::make_unique<Impl> (sampleRate, maxBlockSize, lengths, longestRun))
{
}
// Defined here because the unique_ptr needs the complete Impl to delete it.
Lv2Host::~Lv2Host() = default;

const std::string& Lv2Host::error() const                          { return impl->error; }
const std::vector<Lv2Host::Parameter>& Lv2Host::parameters() const { return impl->parameters; }
std::vector<std::string> Lv2Host::pluginClasses() const            { return impl->classes; }

// Asks for the presets that the loaded data relates to the plug-in and returns their URIs, without
// loading any of them.
std::vector<std::string> Lv2Host::presets() const
{
    std::vector<std::string> result;
    auto* presetClass = lilv_new_uri (impl->world, "http://lv2plug.in/ns/ext/presets#Preset");
    auto* found = lilv_plugin_get_related (impl->plugin, presetClass);

    LILV_FOREACH (nodes, i, found)
        result.push_back (lilv_node_as_uri (lilv_nodes_get (found, i)));

    lilv_nodes_free (found);
    lilv_node_free (presetClass);
    return result;
}

std::string Lv2Host::authorEmail() const
{
    auto* email = lilv_plugin_get_author_email (impl->plugin);
    const auto result = asString (email);
    lilv_node_free (email);
    return result;
}
// The channel is 0 or 1. The pointer stays valid for the life of the host because the buffers keep
// their size.
float* Lv2Host::input (int channel)                                { return impl->inputs[(size_t) channel].data(); }
const float* Lv2Host::output (int channel) const                   { return impl->outputs[(size_t) channel].data(); }

// Finds the index from the parameter's address, so it must be a reference into parameters() or one
// from find, not a copy. Null means that the last run brought no usable value for it.
const Lv2Host::Report* Lv2Host::report (const Parameter& parameter) const
{
    const auto index = (size_t) (&parameter - impl->parameters.data());
    return index < impl->reports.size() && impl->reports[index].type != Type::other ? &impl->reports[index] : nullptr;
}

// The pointer remains valid, as the list does not change after construction.
const Lv2Host::Parameter* Lv2Host::find (const std::string& symbol) const
{
    for (const auto& p : impl->parameters)
        if (p.symbol == symbol)
            return &p;

    return nullptr;
}

// Takes effect in the next run, at the given sample of that block.
void Lv2Host::set (const Parameter& parameter, float value, int sample)
{
    impl->queued.push_back ({ impl->patchSet, impl->id (parameter.uri.c_str()), parameter.type, value, sample });
}

// The message keeps the default sample 0, so it belongs before any set at a later sample of the
// same block.
void Lv2Host::request (const Parameter* parameter)
{
    impl->queued.push_back ({ impl->patchGet, parameter != nullptr ? impl->id (parameter->uri.c_str()) : 0 });
}

// The number of samples may not exceed the larger of the maximum block and the longest run given
// at construction, which is what the buffers hold.
void Lv2Host::run (int numSamples)
{
    impl->writeMessages();

    // The output sequence is handed over empty, its size the room the plug-in may fill.
    auto* out = impl->controlOut.sequence();
    out->atom.type = impl->forge.Chunk;
    // The size excludes the atom's own 8-byte header: 131072 - 8 = 131064. The plug-in overwrites
    // it with the size it has used, so it must be set again before every run.
    out->atom.size = impl->controlOut.capacity() - (uint32_t) sizeof (LV2_Atom);

    lilv_instance_run (impl->instance, (uint32_t) numSamples);
    impl->readReports();
}
} // namespace host

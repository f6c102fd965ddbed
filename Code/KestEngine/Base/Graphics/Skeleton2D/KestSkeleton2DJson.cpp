// Reading skeleton JSON as exported by the Spine editor 2.1 ("spine": "2.1.x").
//
// Top level: "skeleton" (hash, spine, width, height), "bones" (array, parents first),
// "ik" (array), "slots" (array, setup draw order), "skins" (object: skin -> slot ->
// attachment), "events" (object), "animations" (object). Object order in the file is
// kept (skins, events and animations are listed in file order).
//
// The engine is built without exceptions, so every value is checked for its type before
// it is read, every name is resolved and every index bounded; anything malformed ends
// the read with an error text and no skeleton data.
//
// [SECTION] Value helpers
// [SECTION] Attachments
// [SECTION] Animations
// [SECTION] Skeleton

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Ordered: skins, events and animations keep the order the editor wrote them in.
typedef nlohmann::ordered_json Json;

// ---------------------------------------------------------------------------
// [SECTION] Value helpers
// ---------------------------------------------------------------------------

class Reader
{
public:
    // atlas may be null, in which case attachments get no region and plain 0..1 texture
    // coordinates. scale multiplies positions and lengths, but not angles, scale factors, weights
    // or UVs.
    Reader(KestSkelAtlas* atlas, float scale) : m_Atlas(atlas), m_Scale(scale) {}

    // Fills data section by section. On false, Error() holds the reason and data may be partly
    // filled, so the caller has to throw it away.
    bool ReadSkeleton(const Json& root, KestSkelData* data);
    const std::string& Error() const { return m_Error; }

private:
    // Stores the error text and returns false, so a caller can write "return Fail(...)". The
    // implicit this counts as argument 1 for the format attribute, hence 2 and 3. Text beyond the
    // buffer is cut off by vsnprintf.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        m_Error = buffer;
        return false;
    }

    // Gives null for a missing key and also when object is not an object. A key whose value is
    // JSON null still gives a pointer, so callers that treat null as absent test for it
    // themselves. The pointer refers into the parsed document and lives no longer than that.
    static const Json* Find(const Json& object, const char* key)
    {
        if (!object.is_object())
            return nullptr;
        Json::const_iterator it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    // The value helpers share one contract: an absent or null value is fine and yields the
    // fallback, a value of the wrong type calls Fail() with where as the location, and *out is
    // meaningful only after true.
    bool Float(const Json& object, const char* key, float fallback, float* out, const char* where)
    {
        const Json* value = Find(object, key);
        if (!value || value->is_null())
        {
            *out = fallback;
            return true;
        }
        if (!value->is_number())
            return Fail("%s: \"%s\" must be a number", where, key);
        const double number = value->get<double>();
        // The limit lies just under the largest float, so the cast below stays in range; 1e39, for
        // example, is a valid double but is refused here.
        if (!std::isfinite(number) || std::fabs(number) > 3.0e38)
            return Fail("%s: \"%s\" is out of range", where, key);
        *out = static_cast<float>(number);
        return true;
    }

    // Reads through Float() and drops a fraction, so 2.7 becomes 2. Ints() is stricter and refuses
    // such a number.
    bool Int(const Json& object, const char* key, int fallback, int* out, const char* where)
    {
        float value = 0;
        if (!Float(object, key, static_cast<float>(fallback), &value, where))
            return false;
        // 2147483520 is 2^31 - 128, the largest float below 2^31. Converting a float outside the
        // range of int is undefined, so this test must come before the cast.
        if (value < -2147483520.0f || value > 2147483520.0f)
            return Fail("%s: \"%s\" is out of range", where, key);
        *out = static_cast<int>(value);
        return true;
    }

    bool Bool(const Json& object, const char* key, bool fallback, bool* out, const char* where)
    {
        const Json* value = Find(object, key);
        if (!value || value->is_null())
        {
            *out = fallback;
            return true;
        }
        if (!value->is_boolean())
            return Fail("%s: \"%s\" must be true or false", where, key);
        *out = value->get<bool>();
        return true;
    }

    /// A string value; null (or absent) gives the fallback.
    bool String(const Json& object, const char* key, const std::string& fallback, std::string* out, const char* where)
    {
        const Json* value = Find(object, key);
        if (!value || value->is_null())
        {
            *out = fallback;
            return true;
        }
        if (!value->is_string())
            return Fail("%s: \"%s\" must be a string", where, key);
        *out = value->get<std::string>();
        return true;
    }

    /// "rrggbbaa" (or "rrggbb") in hex.
    bool Color(const Json& object, const char* key, float* rgba, const char* where)
    {
        // Unlike the other helpers this one takes no fallback: an absent colour leaves rgba alone,
        // so callers fill it with their default (white, opaque) beforehand.
        const Json* value = Find(object, key);
        if (!value || value->is_null())
            return true;
        if (!value->is_string())
            return Fail("%s: \"%s\" must be a colour text", where, key);
        const std::string text = value->get<std::string>();
        if (text.size() != 8 && text.size() != 6)
            return Fail("%s: bad colour \"%s\"", where, text.c_str());
        // Two hex digits make one channel: "ff8000" gives 255, 128 and 0, stored as 1, about 0.502
        // and 0. With six digits the loop stops after blue.
        for (size_t c = 0; c < text.size() / 2; ++c)
        {
            int channel = 0;
            for (size_t k = 0; k < 2; ++k)
            {
                const char digit = text[c * 2 + k];
                int nibble;
                if (digit >= '0' && digit <= '9')
                    nibble = digit - '0';
                else if (digit >= 'a' && digit <= 'f')
                    nibble = digit - 'a' + 10;
                else if (digit >= 'A' && digit <= 'F')
                    nibble = digit - 'A' + 10;
                else
                    return Fail("%s: bad colour \"%s\"", where, text.c_str());
                channel = channel * 16 + nibble;
            }
            rgba[c] = channel / 255.0f;
        }
        // The short form carries no alpha and means opaque.
        if (text.size() == 6)
            rgba[3] = 1;
        return true;
    }

    /// An array of numbers (absent = empty), each multiplied by scale.
    bool Floats(const Json& object, const char* key, float scale, std::vector<float>* out, const char* where)
    {
        // Cleared first, so an absent array gives an empty list even if the caller's vector held
        // something.
        out->clear();
        const Json* value = Find(object, key);
        if (!value || value->is_null())
            return true;
        if (!value->is_array())
            return Fail("%s: \"%s\" must be an array", where, key);
        out->reserve(value->size());
        for (const Json& item : *value)
        {
            if (!item.is_number())
                return Fail("%s: \"%s\" must hold numbers", where, key);
            const double number = item.get<double>();
            if (!std::isfinite(number) || std::fabs(number) > 3.0e38)
                return Fail("%s: \"%s\" holds a number out of range", where, key);
            out->push_back(static_cast<float>(number) * scale);
        }
        return true;
    }

    bool Ints(const Json& object, const char* key, std::vector<int>* out, const char* where)
    {
        std::vector<float> numbers;
        if (!Floats(object, key, 1, &numbers, where))
            return false;
        out->clear();
        out->reserve(numbers.size());
        for (float number : numbers)
        {
            // The range is tested for the same reason as in Int(). Fractions are refused because
            // these lists hold indices, where dropping a fraction would silently select another
            // element.
            if (number < -2147483520.0f || number > 2147483520.0f || number != std::floor(number))
                return Fail("%s: \"%s\" must hold whole numbers", where, key);
            out->push_back(static_cast<int>(number));
        }
        return true;
    }

    /// "curve": absent (linear), "stepped", or [cx1, cy1, cx2, cy2].
    bool Curve(const Json& key, KestSkelTimeline* timeline, int frame, const char* where)
    {
        // Covers the stretch that begins at this key. A missing curve is set to linear explicitly,
        // so each curved frame gets exactly one of the three settings.
        const Json* curve = Find(key, "curve");
        if (!curve || curve->is_null())
        {
            timeline->SetLinear(frame);
            return true;
        }
        if (curve->is_string() && curve->get<std::string>() == "stepped")
        {
            timeline->SetStepped(frame);
            return true;
        }
        if (curve->is_string() && curve->get<std::string>() == "linear")
        {
            timeline->SetLinear(frame);
            return true;
        }
        if (curve->is_array() && curve->size() == 4)
        {
            float c[4];
            for (size_t i = 0; i < 4; ++i)
            {
                if (!(*curve)[i].is_number())
                    return Fail("%s: bad curve", where);
                c[i] = (*curve)[i].get<float>();
                // The conversion to float can turn a huge number into infinity, so finiteness is
                // tested on the converted value.
                if (!std::isfinite(c[i]))
                    return Fail("%s: bad curve", where);
            }
            timeline->SetCurve(frame, c[0], c[1], c[2], c[3]);
            return true;
        }
        return Fail("%s: bad curve", where);
    }

    bool ReadAttachment(const Json& map, const std::string& slotName, const std::string& attachmentName,
                        int boneCount, std::unique_ptr<KestSkelAttachment>* out);
    bool ReadMeshCommon(const Json& map, KestSkelAttachment* attachment, const char* where);
    bool ResolveRegion(KestSkelAttachment* attachment);
    bool ReadAnimation(const Json& map, const std::string& name, KestSkelData* data);
    bool ReadKeys(const Json& keys, KestSkelTimeline* timeline, const char* where, const KestSkelData* data);

    KestSkelAtlas* m_Atlas;
    float m_Scale;
    std::string m_Error;
};

// ---------------------------------------------------------------------------
// [SECTION] Attachments
// ---------------------------------------------------------------------------

bool Reader::ResolveRegion(KestSkelAttachment* attachment)
{
    // Without an atlas this is a success that leaves region unset; callers test region and fall
    // back to the full 0..1 texture square.
    if (!m_Atlas)
        return true;
    // The lookup uses path, not name, since the skin's key and the image name may differ. The
    // region stays owned by the atlas, so the atlas has to outlive the attachments that point to
    // it.
    attachment->region = m_Atlas->FindRegion(attachment->path.c_str());
    if (!attachment->region)
        return Fail("Region not found in atlas: %s (attachment: %s)", attachment->path.c_str(), attachment->name.c_str());
    return true;
}

// Reads what plain and skinned meshes have in common. regionUVs must be complete before the index
// checks, as the vertex count comes from it; the vertices themselves are read by the caller, which
// also compares their number with the UVs.
bool Reader::ReadMeshCommon(const Json& map, KestSkelAttachment* attachment, const char* where)
{
    float rgba[4] = {1, 1, 1, 1};
    if (!Floats(map, "uvs", 1, &attachment->regionUVs, where) || !Ints(map, "triangles", &attachment->triangles, where) ||
        !Int(map, "hull", 0, &attachment->hullLength, where) || !Ints(map, "edges", &attachment->edges, where) ||
        !Float(map, "width", 0, &attachment->meshWidth, where) || !Float(map, "height", 0, &attachment->meshHeight, where) ||
        !Color(map, "color", rgba, where))
        return false;
    // The defaults and file values are in editor units, so the scale is applied once the raw
    // values are in.
    attachment->meshWidth *= m_Scale;
    attachment->meshHeight *= m_Scale;
    attachment->r = rgba[0];
    attachment->g = rgba[1];
    attachment->b = rgba[2];
    attachment->a = rgba[3];
    // UVs come as u, v pairs, so eight values mean four vertices, and valid triangle indices are
    // then 0 to 3.
    if (attachment->regionUVs.size() % 2 != 0)
        return Fail("%s: odd number of UV values", where);
    const int vertexCount = static_cast<int>(attachment->regionUVs.size() / 2);
    if (attachment->triangles.size() % 3 != 0)
        return Fail("%s: triangle indices are not a multiple of 3", where);
    // Checked once here, so that later users of the triangles can index the vertices without
    // looking again.
    for (int index : attachment->triangles)
    {
        if (index < 0 || index >= vertexCount)
            return Fail("%s: triangle index %d out of range (%d vertices)", where, index, vertexCount);
    }
    if (!ResolveRegion(attachment))
        return false;
    // regionUVs are relative to the image; the region's rectangle places them within the atlas
    // page. With no atlas, 0, 0, 1, 1 stands for a texture that holds just this image.
    const KestSkelAtlasRegion* region = attachment->region;
    if (region)
        attachment->UpdateMeshUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    else
        attachment->UpdateMeshUVs(0, 0, 1, 1, false);
    return true;
}

// Builds one attachment of a skin. On true, *out may still be null: that is an attachment of a
// kind not handled here, which the caller leaves out. boneCount bounds the bone indices of skinned
// meshes, so the bones have to be read first.
bool Reader::ReadAttachment(const Json& map, const std::string& slotName, const std::string& attachmentName,
                            int boneCount, std::unique_ptr<KestSkelAttachment>* out)
{
    char where[256];
    snprintf(where, sizeof(where), "attachment \"%s\" of slot \"%s\"", attachmentName.c_str(), slotName.c_str());
    if (!map.is_object())
        return Fail("%s must be an object", where);

    std::string type;
    if (!String(map, "type", "region", &type, where))
        return false;
    std::unique_ptr<KestSkelAttachment> attachment(new KestSkelAttachment());
    // The name is needed for the moment as the fallback for path. With key "head", name "img/head"
    // and no path, path becomes "img/head" and name is then set back to "head".
    if (!String(map, "name", attachmentName, &attachment->name, where))
        return false;
    if (!String(map, "path", attachment->name, &attachment->path, where))
        return false;
    // The skin keys the attachment by the name it is listed under.
    attachment->name = attachmentName;

    if (type == "region")
    {
        attachment->kind = KestSkelAttachmentKind::Region;
        KestSkelAttachment& a = *attachment;
        float rgba[4] = {1, 1, 1, 1};
        if (!Float(map, "x", 0, &a.x, where) || !Float(map, "y", 0, &a.y, where) ||
            !Float(map, "scaleX", 1, &a.scaleX, where) || !Float(map, "scaleY", 1, &a.scaleY, where) ||
            !Float(map, "rotation", 0, &a.rotation, where) || !Float(map, "width", 32, &a.width, where) ||
            !Float(map, "height", 32, &a.height, where) || !Color(map, "color", rgba, where))
            return false;
        // The default size of 32 is scaled too, so a missing width at scale 0.5 gives 16.
        a.x *= m_Scale;
        a.y *= m_Scale;
        a.width *= m_Scale;
        a.height *= m_Scale;
        a.r = rgba[0];
        a.g = rgba[1];
        a.b = rgba[2];
        a.a = rgba[3];
        if (!ResolveRegion(&a))
            return false;
        if (a.region)
        {
            const KestSkelAtlasRegion& region = *a.region;
            a.SetRegionUVs(region.u, region.v, region.u2, region.v2, region.rotate);
            // The region's figures are copied in atlas pixels and are not multiplied by m_Scale,
            // unlike the attachment's own width and height.
            a.regionOffsetX = static_cast<float>(region.offsetX);
            a.regionOffsetY = static_cast<float>(region.offsetY);
            a.regionWidth = static_cast<float>(region.width);
            a.regionHeight = static_cast<float>(region.height);
            a.regionOriginalWidth = static_cast<float>(region.originalWidth);
            a.regionOriginalHeight = static_cast<float>(region.originalHeight);
        }
        else
            a.SetRegionUVs(0, 0, 1, 1, false);
        // Comes last, when position, size, UVs and region figures are all in place.
        a.UpdateRegionOffset();
    }
    else if (type == "boundingbox")
    {
        attachment->kind = KestSkelAttachmentKind::BoundingBox;
        // A bounding box has no image, so the path fallback is dropped and no region is looked up.
        attachment->path.clear();
        if (!Floats(map, "vertices", m_Scale, &attachment->vertices, where))
            return false;
        if (attachment->vertices.size() % 2 != 0)
            return Fail("%s: odd number of polygon values", where);
    }
    else if (type == "mesh")
    {
        attachment->kind = KestSkelAttachmentKind::Mesh;
        if (!Floats(map, "vertices", m_Scale, &attachment->vertices, where) ||
            !ReadMeshCommon(map, attachment.get(), where))
            return false;
        // Both lists hold two numbers per vertex, so equal lengths mean that there is exactly one
        // UV pair for each vertex.
        if (attachment->vertices.size() != attachment->regionUVs.size())
            return Fail("%s: %zu vertex values for %zu UV values", where, attachment->vertices.size(),
                        attachment->regionUVs.size());
    }
    else if (type == "skinnedmesh" || type == "weightedmesh")
    {
        attachment->kind = KestSkelAttachmentKind::SkinnedMesh;
        std::vector<float> weighted;
        // Read with scale 1 because the array mixes counts, indices and weights with coordinates.
        // Just x and y are scaled below.
        if (!Floats(map, "vertices", 1, &weighted, where) || !ReadMeshCommon(map, attachment.get(), where))
            return false;
        // Per vertex: bone count n, then n times (bone index, x, y, weight).
        const size_t vertexCount = attachment->regionUVs.size() / 2;
        size_t found = 0;
        for (size_t i = 0; i < weighted.size();)
        {
            // With scale 1, the values 2, 0, 1, 2, 0.5, 3, 4, 5, 0.5 describe one vertex tied to
            // bones 0 and 3: bones receives 2, 0, 3 and weights receives 1, 2, 0.5, 4, 5, 0.5.
            const float countValue = weighted[i++];
            // Tested while still a float, since casting a negative or huge value to size_t would
            // not give a usable count. A count of 0 is accepted and still makes a vertex.
            if (countValue < 0 || countValue > static_cast<float>(boneCount) || countValue != std::floor(countValue))
                return Fail("%s: bad bone count at value %zu", where, i - 1);
            const size_t influences = static_cast<size_t>(countValue);
            // Makes sure that the whole group of four per influence is present before the loop
            // reads ahead. i never exceeds the size here, so the subtraction cannot wrap.
            if (influences * 4 > weighted.size() - i)
                return Fail("%s: weighted vertices end early", where);
            attachment->bones.push_back(static_cast<int>(influences));
            for (size_t k = 0; k < influences; ++k, i += 4)
            {
                const float boneValue = weighted[i];
                if (boneValue < 0 || boneValue >= static_cast<float>(boneCount) || boneValue != std::floor(boneValue))
                    return Fail("%s: bone index out of range at value %zu", where, i);
                // The count goes into bones ahead of its indices, while weights holds just x, y,
                // weight triples. A reader has to walk both lists together from the start.
                attachment->bones.push_back(static_cast<int>(boneValue));
                attachment->weights.push_back(weighted[i + 1] * m_Scale);
                attachment->weights.push_back(weighted[i + 2] * m_Scale);
                attachment->weights.push_back(weighted[i + 3]);
            }
            ++found;
        }
        // The walk above finds vertices by their counts alone; this ties the result to the UVs,
        // and through them to the triangle indices already checked.
        if (found != vertexCount)
            return Fail("%s: %zu weighted vertices for %zu UVs", where, found, vertexCount);
    }
    else
    {
        // Kinds of later editor versions: left out rather than failing the whole skeleton.
        KestLog(2, "Skeleton JSON: %s has unsupported type \"%s\"; skipped", where, type.c_str());
        // Success with a null pointer tells ReadSkeleton() to skip the attachment without failing
        // the skeleton.
        out->reset();
        return true;
    }
    *out = std::move(attachment);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Animations
// ---------------------------------------------------------------------------

bool Reader::ReadKeys(const Json& keys, KestSkelTimeline* timeline, const char* where, const KestSkelData* data)
{
    // Appends one frame per key to a timeline whose kind the caller has already set. The target
    // bone, slot or constraint plays no part here.
    if (!keys.is_array())
        return Fail("%s: keys must be an array", where);
    // The time plus the values pushed in the matching case below must add up to this stride.
    // ReadAnimation() uses the same stride to find the last key's time, so a new value in a case
    // needs a matching change there.
    const int stride = timeline->FrameStride();
    timeline->frames.reserve(keys.size() * stride);
    int frame = 0;
    for (const Json& key : keys)
    {
        if (!key.is_object())
            return Fail("%s: a key must be an object", where);
        float time = 0;
        if (!Float(key, "time", 0, &time, where))
            return false;
        timeline->frames.push_back(time);
        // Cases whose value jumps from key to key instead of blending set this to false, which
        // skips the "curve" entry.
        bool curved = true;
        switch (timeline->kind)
        {
        case KestSkelTimelineKind::Rotate:
        {
            float angle = 0;
            if (!Float(key, "angle", 0, &angle, where))
                return false;
            timeline->frames.push_back(angle);
            break;
        }
        case KestSkelTimelineKind::Translate:
        case KestSkelTimelineKind::Scale:
        {
            const bool translate = timeline->kind == KestSkelTimelineKind::Translate;
            // A missing axis means "no change": 0 for a translation, 1 for a scale. Translations
            // are lengths and take the skeleton scale; scale factors do not.
            const float fallback = translate ? 0.0f : 1.0f;
            float x = fallback, y = fallback;
            if (!Float(key, "x", fallback, &x, where) || !Float(key, "y", fallback, &y, where))
                return false;
            timeline->frames.push_back(translate ? x * m_Scale : x);
            timeline->frames.push_back(translate ? y * m_Scale : y);
            break;
        }
        case KestSkelTimelineKind::Color:
        {
            // A key without a colour means opaque white, not the previous key's colour.
            float rgba[4] = {1, 1, 1, 1};
            if (!Color(key, "color", rgba, where))
                return false;
            timeline->frames.insert(timeline->frames.end(), rgba, rgba + 4);
            break;
        }
        case KestSkelTimelineKind::Attachment:
        {
            std::string name;
            if (!String(key, "name", "", &name, where))
                return false;
            // Names run parallel to frames, one per key. An absent or null name is stored as an
            // empty string, so the two lists stay in step.
            timeline->attachmentNames.push_back(name);
            curved = false;
            break;
        }
        case KestSkelTimelineKind::FlipX:
        case KestSkelTimelineKind::FlipY:
        {
            bool flip = false;
            if (!Bool(key, timeline->kind == KestSkelTimelineKind::FlipX ? "x" : "y", false, &flip, where))
                return false;
            // Flips are kept as 1 or 0 so that they fit in the same float array as the times.
            timeline->frames.push_back(flip ? 1.0f : 0.0f);
            curved = false;
            break;
        }
        case KestSkelTimelineKind::IkConstraint:
        {
            float mix = 1;
            bool bendPositive = true;
            if (!Float(key, "mix", 1, &mix, where) || !Bool(key, "bendPositive", true, &bendPositive, where))
                return false;
            timeline->frames.push_back(mix);
            // The bend direction is stored as a sign, matching bendDirection of the setup
            // constraint, which is also 1 or -1.
            timeline->frames.push_back(bendPositive ? 1.0f : -1.0f);
            break;
        }
        case KestSkelTimelineKind::Event:
        {
            std::string name;
            if (!String(key, "name", "", &name, where))
                return false;
            // The events section has to be read before the animations for this to find anything.
            // Event data is held by unique_ptr, so the pointer kept in the key stays valid as long
            // as the skeleton data does.
            const KestSkelEventData* eventData = data->FindEvent(name.c_str());
            if (!eventData)
                return Fail("%s: event not found: %s", where, name.c_str());
            KestSkelEvent event;
            event.data = eventData;
            event.time = time;
            // Values missing from the key fall back to those of the event's definition, not to
            // zero.
            if (!Int(key, "int", eventData->intValue, &event.intValue, where) ||
                !Float(key, "float", eventData->floatValue, &event.floatValue, where) ||
                !String(key, "string", eventData->stringValue, &event.stringValue, where))
                return false;
            timeline->events.push_back(event);
            curved = false;
            break;
        }
        case KestSkelTimelineKind::DrawOrder:
        {
            const int slotCount = static_cast<int>(data->slots.size());
            const Json* offsets = Find(key, "offsets");
            std::vector<int> order;
            if (offsets && !offsets->is_null())
            {
                if (!offsets->is_array())
                    return Fail("%s: \"offsets\" must be an array", where);
                // Slots named in offsets move by their offset; the others keep their
                // relative order in the places left over.
                order.assign(slotCount, -1);
                std::vector<int> unchanged;
                unchanged.reserve(slotCount);
                int originalIndex = 0;
                for (const Json& entry : *offsets)
                {
                    std::string slotName;
                    int offset = 0;
                    // String() and Int() have already set a precise error when they fail. The
                    // general one is needed just for an entry that is not an object, where no
                    // error was set.
                    if (!entry.is_object() || !String(entry, "slot", "", &slotName, where) ||
                        !Int(entry, "offset", 0, &offset, where))
                        return m_Error.empty() ? Fail("%s: bad draw-order offset", where) : false;
                    const int slotIndex = data->FindSlotIndex(slotName.c_str());
                    if (slotIndex < 0)
                        return Fail("%s: slot not found: %s", where, slotName.c_str());
                    // originalIndex is one past the last slot handled, so this refuses both
                    // entries out of order and a slot named twice. The loop below also depends on
                    // it: it counts upwards and would otherwise run past slotIndex.
                    if (slotIndex < originalIndex)
                        return Fail("%s: draw-order offsets are not in slot order", where);
                    while (originalIndex != slotIndex)
                        unchanged.push_back(originalIndex++);
                    const long target = static_cast<long>(originalIndex) + offset;
                    // The bounds are tested before order is indexed. The last part refuses two
                    // slots that claim the same place.
                    if (target < 0 || target >= slotCount || order[target] != -1)
                        return Fail("%s: draw-order offset out of range", where);
                    order[target] = originalIndex++;
                }
                while (originalIndex < slotCount)
                    unchanged.push_back(originalIndex++);
                // Filled from the back because unchanged is taken from its end; that way the slots
                // not moved keep their relative order.
                for (int i = slotCount - 1; i >= 0; --i)
                {
                    if (order[i] != -1)
                        continue;
                    if (unchanged.empty())
                        return Fail("%s: draw-order offsets out of range", where);
                    order[i] = unchanged.back();
                    unchanged.pop_back();
                }
            }
            // A key without "offsets" stores an empty list, so there is one entry per frame and
            // drawOrders stays parallel to the times.
            timeline->drawOrders.push_back(order);
            curved = false;
            break;
        }
        }
        // The frame's values have been pushed by now, and frame is the index of that same key.
        if (curved && !Curve(key, timeline, frame, where))
            return false;
        ++frame;
    }
    return true;
}

// Reads one animation and adds it to data on success. Names are resolved to indices at once, so
// bones, slots, IK constraints and events must already be in data.
bool Reader::ReadAnimation(const Json& map, const std::string& name, KestSkelData* data)
{
    char where[256];
    snprintf(where, sizeof(where), "animation \"%s\"", name.c_str());
    if (!map.is_object())
        return Fail("%s must be an object", where);
    std::unique_ptr<KestSkelAnimation> animation(new KestSkelAnimation());
    animation->name = name;
    std::vector<KestSkelTimeline>& timelines = animation->timelines;

    // Takes the prepared timeline by value, fills it and moves it into the animation if it has
    // keys. The longer context text lets an error name the timeline as well as the animation.
    auto read = [&](const Json& keys, KestSkelTimeline timeline, const std::string& what) -> bool {
        char context[384];
        snprintf(context, sizeof(context), "%s, %s", where, what.c_str());
        if (!ReadKeys(keys, &timeline, context, data))
            return false;
        // An empty key list is not an error, but the timeline is dropped, so timelines holds no
        // entry without frames.
        if (timeline.FrameCount() == 0)
            return true;
        timelines.push_back(std::move(timeline));
        return true;
    };

    if (const Json* slots = Find(map, "slots"))
    {
        if (!slots->is_object())
            return Fail("%s: \"slots\" must be an object", where);
        for (Json::const_iterator it = slots->begin(); it != slots->end(); ++it)
        {
            const int slotIndex = data->FindSlotIndex(it.key().c_str());
            if (slotIndex < 0)
                return Fail("%s: slot not found: %s", where, it.key().c_str());
            if (!it.value().is_object())
                return Fail("%s: slot \"%s\" must be an object", where, it.key().c_str());
            for (Json::const_iterator t = it.value().begin(); t != it.value().end(); ++t)
            {
                KestSkelTimeline timeline;
                timeline.slotIndex = slotIndex;
                if (t.key() == "color")
                    timeline.kind = KestSkelTimelineKind::Color;
                else if (t.key() == "attachment")
                    timeline.kind = KestSkelTimelineKind::Attachment;
                else
                {
                    KestLog(2, "Skeleton JSON: %s: slot timeline \"%s\" is not supported; skipped", where, t.key().c_str());
                    // Leaves out this timeline alone; the remaining ones of the slot are still
                    // read.
                    continue;
                }
                if (!read(t.value(), std::move(timeline), "slot " + it.key() + " " + t.key()))
                    return false;
            }
        }
    }

    if (const Json* bones = Find(map, "bones"))
    {
        if (!bones->is_object())
            return Fail("%s: \"bones\" must be an object", where);
        for (Json::const_iterator it = bones->begin(); it != bones->end(); ++it)
        {
            // A name the skeleton does not know fails the read, whereas an unknown timeline kind
            // below is merely skipped.
            const int boneIndex = data->FindBoneIndex(it.key().c_str());
            if (boneIndex < 0)
                return Fail("%s: bone not found: %s", where, it.key().c_str());
            if (!it.value().is_object())
                return Fail("%s: bone \"%s\" must be an object", where, it.key().c_str());
            for (Json::const_iterator t = it.value().begin(); t != it.value().end(); ++t)
            {
                KestSkelTimeline timeline;
                timeline.boneIndex = boneIndex;
                if (t.key() == "rotate")
                    timeline.kind = KestSkelTimelineKind::Rotate;
                else if (t.key() == "translate")
                    timeline.kind = KestSkelTimelineKind::Translate;
                else if (t.key() == "scale")
                    timeline.kind = KestSkelTimelineKind::Scale;
                else if (t.key() == "flipX")
                    timeline.kind = KestSkelTimelineKind::FlipX;
                else if (t.key() == "flipY")
                    timeline.kind = KestSkelTimelineKind::FlipY;
                else
                {
                    KestLog(2, "Skeleton JSON: %s: bone timeline \"%s\" is not supported; skipped", where, t.key().c_str());
                    continue;
                }
                if (!read(t.value(), std::move(timeline), "bone " + it.key() + " " + t.key()))
                    return false;
            }
        }
    }

    if (const Json* ik = Find(map, "ik"))
    {
        if (!ik->is_object())
            return Fail("%s: \"ik\" must be an object", where);
        for (Json::const_iterator it = ik->begin(); it != ik->end(); ++it)
        {
            const int ikIndex = data->FindIkConstraintIndex(it.key().c_str());
            if (ikIndex < 0)
                return Fail("%s: IK constraint not found: %s", where, it.key().c_str());
            KestSkelTimeline timeline;
            timeline.kind = KestSkelTimelineKind::IkConstraint;
            timeline.ikConstraintIndex = ikIndex;
            if (!read(it.value(), std::move(timeline), "ik " + it.key()))
                return false;
        }
    }

    // Reported at a lower log level than the skipped timelines above; the rest of the animation is
    // read as usual.
    if (Find(map, "ffd"))
        KestLog(1, "Skeleton JSON: %s: mesh deform (ffd) keys are not supported; skipped", where);

    // The all-lowercase spelling is accepted too, but is looked at only when the first one is
    // absent.
    const Json* drawOrder = Find(map, "drawOrder");
    if (!drawOrder)
        drawOrder = Find(map, "draworder");
    if (drawOrder)
    {
        KestSkelTimeline timeline;
        timeline.kind = KestSkelTimelineKind::DrawOrder;
        if (!read(*drawOrder, std::move(timeline), "draw order"))
            return false;
    }

    if (const Json* events = Find(map, "events"))
    {
        KestSkelTimeline timeline;
        timeline.kind = KestSkelTimelineKind::Event;
        if (!read(*events, std::move(timeline), "events"))
            return false;
    }

    float duration = 0;
    for (const KestSkelTimeline& timeline : timelines)
    {
        const int count = timeline.FrameCount();
        // The time is the first value of a frame, so (count - 1) * stride is the last key's time:
        // with three rotate keys at stride 2 it is frames[4]. This relies on keys being listed in
        // ascending time.
        if (count > 0)
            duration = std::max(duration, timeline.frames[(count - 1) * timeline.FrameStride()]);
    }
    animation->duration = duration;
    data->animations.push_back(std::move(animation));
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Skeleton
// ---------------------------------------------------------------------------

bool Reader::ReadSkeleton(const Json& root, KestSkelData* data)
{
    // The sections are read in order of dependence, whatever their order in the file: bones, then
    // IK constraints and slots, which name bones; then skins, which name slots; then events; and
    // animations last, which refer to the rest. A missing section is simply empty.
    if (!root.is_object())
        return Fail("the top level must be an object");

    if (const Json* skeleton = Find(root, "skeleton"))
    {
        if (!skeleton->is_object())
            return Fail("\"skeleton\" must be an object");
        if (!String(*skeleton, "hash", "", &data->hash, "skeleton") ||
            !String(*skeleton, "spine", "", &data->version, "skeleton") ||
            !Float(*skeleton, "width", 0, &data->width, "skeleton") ||
            !Float(*skeleton, "height", 0, &data->height, "skeleton"))
            return false;
        // Just the leading "2." is compared, so "2.1.27" passes silently. Another version gets a
        // log line and is still read.
        if (!data->version.empty() && data->version.compare(0, 2, "2.") != 0)
            KestLog(1, "Skeleton JSON: written by editor version %s; read as 2.1", data->version.c_str());
    }

    if (const Json* bones = Find(root, "bones"))
    {
        if (!bones->is_array())
            return Fail("\"bones\" must be an array");
        data->bones.reserve(bones->size());
        for (const Json& map : *bones)
        {
            // Uses the running index, since the bone's name has not been read yet.
            char where[160];
            snprintf(where, sizeof(where), "bone %zu", data->bones.size());
            if (!map.is_object())
                return Fail("%s must be an object", where);
            KestSkelBoneData bone;
            std::string parent;
            if (!String(map, "name", "", &bone.name, where) || !String(map, "parent", "", &parent, where) ||
                !Float(map, "length", 0, &bone.length, where) || !Float(map, "x", 0, &bone.x, where) ||
                !Float(map, "y", 0, &bone.y, where) || !Float(map, "rotation", 0, &bone.rotation, where) ||
                !Float(map, "scaleX", 1, &bone.scaleX, where) || !Float(map, "scaleY", 1, &bone.scaleY, where) ||
                !Bool(map, "flipX", false, &bone.flipX, where) || !Bool(map, "flipY", false, &bone.flipY, where) ||
                !Bool(map, "inheritScale", true, &bone.inheritScale, where) ||
                !Bool(map, "inheritRotation", true, &bone.inheritRotation, where))
                return false;
            if (bone.name.empty())
                return Fail("%s has no name", where);
            if (!parent.empty())
            {
                // Only bones listed earlier can be parents, which also rules out cycles.
                bone.parent = data->FindBoneIndex(parent.c_str());
                if (bone.parent < 0)
                    return Fail("parent bone not found: %s (bone: %s)", parent.c_str(), bone.name.c_str());
            }
            // Only lengths and positions take the scale; rotation and scale factors have no unit
            // to convert.
            bone.length *= m_Scale;
            bone.x *= m_Scale;
            bone.y *= m_Scale;
            // Added after the parent lookup, so a bone's own entry is not yet in the list when its
            // parent is searched for.
            data->bones.push_back(bone);
        }
    }
    // Taken once all bones are in, since skinned meshes may refer to whichever bone they like.
    const int boneCount = static_cast<int>(data->bones.size());

    if (const Json* ik = Find(root, "ik"))
    {
        if (!ik->is_array())
            return Fail("\"ik\" must be an array");
        for (const Json& map : *ik)
        {
            const char* where = "IK constraint";
            if (!map.is_object())
                return Fail("%s must be an object", where);
            KestSkelIkConstraintData constraint;
            std::string target;
            bool bendPositive = true;
            if (!String(map, "name", "", &constraint.name, where) || !String(map, "target", "", &target, where) ||
                !Float(map, "mix", 1, &constraint.mix, where) ||
                !Bool(map, "bendPositive", true, &bendPositive, where))
                return false;
            constraint.bendDirection = bendPositive ? 1 : -1;
            const Json* names = Find(map, "bones");
            // A constraint acts on one or two bones, so the list is bounded before its entries are
            // resolved.
            if (!names || !names->is_array() || names->empty() || names->size() > 2)
                return Fail("IK constraint \"%s\" needs one or two bones", constraint.name.c_str());
            for (const Json& boneName : *names)
            {
                // An entry that is not a string is treated like an unknown name, which also avoids
                // asking the JSON library for a string it does not hold.
                const int index = boneName.is_string() ? data->FindBoneIndex(boneName.get<std::string>().c_str()) : -1;
                if (index < 0)
                    return Fail("IK constraint \"%s\": bone not found", constraint.name.c_str());
                constraint.bones.push_back(index);
            }
            constraint.target = data->FindBoneIndex(target.c_str());
            if (constraint.target < 0)
                return Fail("IK constraint \"%s\": target bone not found: %s", constraint.name.c_str(), target.c_str());
            data->ikConstraints.push_back(constraint);
        }
    }

    if (const Json* slots = Find(root, "slots"))
    {
        if (!slots->is_array())
            return Fail("\"slots\" must be an array");
        data->slots.reserve(slots->size());
        for (const Json& map : *slots)
        {
            char where[160];
            snprintf(where, sizeof(where), "slot %zu", data->slots.size());
            if (!map.is_object())
                return Fail("%s must be an object", where);
            KestSkelSlotData slot;
            std::string boneName, blend;
            float rgba[4] = {1, 1, 1, 1};
            if (!String(map, "name", "", &slot.name, where) || !String(map, "bone", "", &boneName, where) ||
                !Color(map, "color", rgba, where) || !String(map, "attachment", "", &slot.attachmentName, where) ||
                !Bool(map, "additive", false, &slot.additiveBlending, where) ||
                !String(map, "blend", "", &blend, where))
                return false;
            if (slot.name.empty())
                return Fail("%s has no name", where);
            // A slot must hang on a known bone. A missing "bone" is searched for as an empty name,
            // and since nameless bones are refused above, it fails here.
            slot.boneIndex = data->FindBoneIndex(boneName.c_str());
            if (slot.boneIndex < 0)
                return Fail("slot bone not found: %s (slot: %s)", boneName.c_str(), slot.name.c_str());
            // Additive blending can be given as the flag "additive" or as the word in "blend";
            // either is enough. Other blend words leave the flag's value as it is.
            if (blend == "additive")
                slot.additiveBlending = true;
            slot.r = rgba[0];
            slot.g = rgba[1];
            slot.b = rgba[2];
            slot.a = rgba[3];
            data->slots.push_back(slot);
        }
    }

    if (const Json* skins = Find(root, "skins"))
    {
        if (!skins->is_object())
            return Fail("\"skins\" must be an object");
        for (Json::const_iterator it = skins->begin(); it != skins->end(); ++it)
        {
            if (!it.value().is_object())
                return Fail("skin \"%s\" must be an object", it.key().c_str());
            std::unique_ptr<KestSkelSkin> skin(new KestSkelSkin());
            skin->name = it.key();
            for (Json::const_iterator s = it.value().begin(); s != it.value().end(); ++s)
            {
                // The attachments are filed under the slot's index, so the slots section has to be
                // complete before the skins are read.
                const int slotIndex = data->FindSlotIndex(s.key().c_str());
                if (slotIndex < 0)
                    return Fail("skin \"%s\": slot not found: %s", skin->name.c_str(), s.key().c_str());
                if (!s.value().is_object())
                    return Fail("skin \"%s\": slot \"%s\" must be an object", skin->name.c_str(), s.key().c_str());
                for (Json::const_iterator a = s.value().begin(); a != s.value().end(); ++a)
                {
                    std::unique_ptr<KestSkelAttachment> attachment;
                    if (!ReadAttachment(a.value(), s.key(), a.key(), boneCount, &attachment))
                        return false;
                    // ReadAttachment() succeeds with a null pointer for kinds it skips, and those
                    // are not added to the skin.
                    if (attachment)
                        skin->AddAttachment(slotIndex, a.key(), std::move(attachment));
                }
            }
            // The raw pointer is taken before the move below. Moving a unique_ptr does not move
            // the skin itself, so defaultSkin stays valid while the vector owns it.
            if (skin->name == "default")
                data->defaultSkin = skin.get();
            data->skins.push_back(std::move(skin));
        }
    }

    if (const Json* events = Find(root, "events"))
    {
        if (!events->is_object())
            return Fail("\"events\" must be an object");
        for (Json::const_iterator it = events->begin(); it != events->end(); ++it)
        {
            char where[160];
            snprintf(where, sizeof(where), "event \"%s\"", it.key().c_str());
            const Json& map = it.value();
            if (!map.is_object())
                return Fail("%s must be an object", where);
            // Allocated separately, so growing the events list does not move the object that
            // animation keys will point to.
            std::unique_ptr<KestSkelEventData> event(new KestSkelEventData());
            event->name = it.key();
            if (!Int(map, "int", 0, &event->intValue, where) || !Float(map, "float", 0, &event->floatValue, where) ||
                !String(map, "string", "", &event->stringValue, where))
                return false;
            data->events.push_back(std::move(event));
        }
    }

    if (const Json* animations = Find(root, "animations"))
    {
        if (!animations->is_object())
            return Fail("\"animations\" must be an object");
        for (Json::const_iterator it = animations->begin(); it != animations->end(); ++it)
        {
            if (!ReadAnimation(it.value(), it.key(), data))
                return false;
        }
    }
    return true;
}
}  // namespace

KestSkelJson::KestSkelJson(KestSkelAtlas* atlas) : m_Atlas(atlas)
{
}

KestSkelJson::~KestSkelJson() = default;

// Returns skeleton data that the caller owns, or null with the reason in m_Error and in the log.
// The text is needed only during the call, but region pointers in the result refer to the atlas,
// which must live on.
KestSkelData* KestSkelJson::ReadSkeletonData(const char* json, size_t length)
{
    m_Error.clear();
    if (!json)
    {
        m_Error = "no JSON text";
        KestLog(3, "Skeleton JSON: %s", m_Error.c_str());
        return nullptr;
    }
    // The false argument makes the library return a discarded value for malformed text instead of
    // throwing, which matters because the engine is built without exceptions.
    const Json root = Json::parse(json, json + length, nullptr, false);
    if (root.is_discarded())
    {
        m_Error = "malformed JSON";
        KestLog(3, "Skeleton JSON: %s", m_Error.c_str());
        return nullptr;
    }
    // Held by unique_ptr until the read has succeeded, so the failure path below frees a partly
    // filled skeleton without further code.
    std::unique_ptr<KestSkelData> data(new KestSkelData());
    Reader reader(m_Atlas, m_Scale);
    if (!reader.ReadSkeleton(root, data.get()))
    {
        // Copied because the reader, which holds the text, goes away when this function returns.
        m_Error = reader.Error();
        KestLog(3, "Skeleton JSON: %s", m_Error.c_str());
        return nullptr;
    }
    return data.release();
}

KestSkelData* KestSkelJson::ReadSkeletonDataFile(const char* path)
{
    m_Error.clear();
    int length = 0;
    char* text = KestSkelReadFile(path, &length);
    if (!text)
    {
        m_Error = std::string("cannot read ") + (path ? path : "(null)");
        KestLog(3, "Skeleton JSON: %s", m_Error.c_str());
        return nullptr;
    }
    // ReadSkeletonData() clears m_Error and sets it again on failure, so the path can be put in
    // front of its text below.
    KestSkelData* data = ReadSkeletonData(text, length > 0 ? static_cast<size_t>(length) : 0);
    // The parsed document and the skeleton hold their own copies of the strings, so the buffer can
    // go whether or not the read worked.
    free(text);
    if (!data)
    {
        // Adds the file name for callers that show the error; ReadSkeletonData() knows just the
        // text and has already logged the plain reason.
        m_Error = std::string(path) + ": " + m_Error;
        KestLog(3, "Skeleton JSON: \"%s\" could not be read", path);
    }
    return data;
}

#include "scene/FbxImportAnimation.h"

#include "scene/FbxImportContext.h"
#include "scene/LevelLimits.h"

#include <limits>
#include <string_view>

namespace fbxscene {

namespace {

// A time of a file that counts fileTicksPerSecond (as ufbx reads its
// header), in kit ticks. A file in the kit's unit keeps its ticks. Any other
// unit is converted exactly, in 128 bits, rounded to the nearest tick
// (halves away from zero); a time beyond what 64 bits hold stays at the end
// of the range it passed, so a span keeps its order.
KTime fileTime(long long ticks, long long fileTicksPerSecond)
{
    if (fileTicksPerSecond == KTime::kTicksPerSecond || fileTicksPerSecond <= 0) return KTime(ticks);
    const __int128 scaled = static_cast<__int128>(ticks) * KTime::kTicksPerSecond;
    const __int128 half = fileTicksPerSecond / 2;
    const __int128 rounded = (scaled < 0 ? scaled - half : scaled + half) / fileTicksPerSecond;
    if (rounded > std::numeric_limits<long long>::max()) return KTime(std::numeric_limits<long long>::max());
    if (rounded < std::numeric_limits<long long>::min()) return KTime(std::numeric_limits<long long>::min());
    return KTime(static_cast<long long>(rounded));
}

KTime fileTime(const ufbx_scene& file, long long ticks)
{
    return fileTime(ticks, file.metadata.ktime_second);
}

// A string property of a record's "Properties70", as written.
std::string propertyText(const ufbx_dom_node* record, const char* name)
{
    const ufbx_dom_node* properties = record ? ufbx_dom_find(record, "Properties70") : nullptr;
    for (std::size_t i = 0; properties && i < properties->children.count; ++i) {
        const ufbx_dom_node* p = properties->children.data[i];
        if (p->values.count < 5 || text(p->values.data[0].value_str) != name) continue;
        const ufbx_dom_value& v = p->values.data[4];
        return v.value_blob.size ? bytes(v.value_blob) : text(v.value_str);
    }
    return std::string();
}

bool readStacks(ImportContext& context, std::string& error)
{
    const ufbx_scene& file = context.file;
    for (std::size_t i = 0; i < file.anim_stacks.count; ++i) {
        const ufbx_anim_stack* theirs = file.anim_stacks.data[i];
        // The scene model keeps a copy of every stack's name.
        if (!context.charges.charge(kObjectCost + 2 * theirs->name.length))
            return context.charges.overBudget("animation stacks", "stack", view(theirs->name), error);
        auto* stack = context.scene.make<KFbxAnimStack>(text(theirs->name));
        stack->fileIndex = i;
        context.scene.animStacks.push_back(stack);
    }
    return true;
}

bool readTakes(ImportContext& context, std::string& error)
{
    const ufbx_scene& file = context.file;
    const ufbx_dom_node* takes = file.dom_root ? ufbx_dom_find(file.dom_root, "Takes") : nullptr;
    for (std::size_t i = 0; takes && i < takes->children.count; ++i) {
        const ufbx_dom_node* take = takes->children.data[i];
        if (view(take->name) != "Take") continue;
        const std::string_view name = take->values.count > 0 ? view(take->values.data[0].value_str) : "";
        if (!context.charges.charge(kObjectCost + name.size()))
            return context.charges.overBudget("takes", "take", name, error);
        KFbxTakeInfo info;
        info.mName = KString(std::string(name));
        const ufbx_dom_node* local = ufbx_dom_find(take, "LocalTime");
        if (local && local->values.count >= 2)
            info.mLocalTimeSpan = KTimeSpan(fileTime(file, local->values.data[0].value_int),
                                            fileTime(file, local->values.data[1].value_int));
        context.scene.takeInfos.push_back(info);
    }
    return true;
}

bool readActiveName(ImportContext& context, std::string& error)
{
    const ufbx_scene& file = context.file;
    const ufbx_dom_node* documents = file.dom_root ? ufbx_dom_find(file.dom_root, "Documents") : nullptr;
    const ufbx_dom_node* document = documents ? ufbx_dom_find(documents, "Document") : nullptr;
    std::string active = propertyText(document, "ActiveAnimStackName");
    if (!context.charges.charge(active.size()))
        return context.charges.overBudget("animation stacks", "stack", active, error);
    context.scene.activeAnimStackName = KString(std::move(active));
    return true;
}

}  // namespace

bool readAnimation(ImportContext& context, std::string& error)
{
    return readStacks(context, error) && readTakes(context, error) && readActiveName(context, error);
}

KTimeSpan readTimeline(const ufbx_scene& file)
{
    const ufbx_props& settings = file.settings.props;
    return KTimeSpan(fileTime(file, integer(settings, "TimeSpanStart", 0)),
                     fileTime(file, integer(settings, "TimeSpanStop", 0)));
}

}  // namespace fbxscene

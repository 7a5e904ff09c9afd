// ufbx's strings, blobs and numbers as every room of the import reads them.
#pragma once

#include "scene/SceneFile.h"

#include <string>
#include <string_view>

namespace fbxscene {

inline std::string text(const ufbx_string& s)
{
    return std::string(s.data, s.length);
}

inline std::string bytes(const ufbx_blob& b)
{
    return b.size ? std::string(static_cast<const char*>(b.data), b.size) : std::string();
}

inline std::string_view view(const ufbx_string& s)
{
    return std::string_view(s.data, s.length);
}

inline std::string_view view(const ufbx_blob& b)
{
    return b.size ? std::string_view(static_cast<const char*>(b.data), b.size) : std::string_view();
}

// A whole number of a property, or the fallback when there is no such
// property or it holds no number.
inline long long integer(const ufbx_props& props, const char* name, long long fallback)
{
    const ufbx_prop* p = ufbx_find_prop(&props, name);
    return p && (p->flags & (UFBX_PROP_FLAG_VALUE_INT | UFBX_PROP_FLAG_VALUE_REAL)) ? p->value_int : fallback;
}

}  // namespace fbxscene

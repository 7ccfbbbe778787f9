#include "quendrix/ops/FormState.h"

#include "quendrix/base/CodePage.h"

namespace qx {

void RefuseUnstorableText(const FormState& form) {
    for (const TagFieldInfo& f : kTagFields)
        if (form.unstorable & FieldBit(f.id))
            throw EUnstorableText("field \"" + std::string(f.name) + "\"");
    if (form.unstorableComment)
        throw EUnstorableText("field \"SampleComment\"");
}

} // namespace qx

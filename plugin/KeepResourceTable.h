#pragma once

// Each deliverable carries its BinaryData table with the lookup functions even where no
// code of its own calls them; this reference makes the linker keep the table's object.
#if ZQR_HAS_BINARYDATA
 #include "ui/artwork/BinaryData.h"

namespace zqrplugin
{
    [[maybe_unused]] __attribute__ ((used)) static const void* const keepResourceTable =
        reinterpret_cast<const void*> (&BinaryData::getNamedResource);
}
#endif

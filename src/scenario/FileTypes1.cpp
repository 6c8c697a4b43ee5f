// The file type scnr, made once and held for the open dialog.
#include "scenario/FileTypes1.h"

#include <memory>

namespace scenario::FileTypes1 {
namespace {

std::unique_ptr<platform::FileType> pScnr;

}  // namespace

void Initialize() {
    pScnr = std::make_unique<platform::FileType>();
    pScnr->Name = "scnr";
    pScnr->Extensions = ".scnr.meta";
    pScnr->MacType = "???";
    pScnr->MacCreator = "???";
    // The first conversion to text registers the type; later ones register nothing.
    (void)pScnr->ToText();
}

platform::FileType* Scnr() { return pScnr.get(); }

void Release() { pScnr.reset(); }

}  // namespace scenario::FileTypes1

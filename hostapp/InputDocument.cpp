/*
 * Reads the input file once and fills the document and its facts: resolution and orientation come
 * from the file for every kind, then a PSD goes to DocumentFromPsd and any other picture becomes
 * the single layer "Layer 1".
 */
#include "hostapp/InputDocument.h"

#include "hostapp/PsdDocument.h"
#include "imaging/ImageFile.h"

namespace hostapp {

bool LoadInputDocument(const std::string& path, HostDocument& doc, InputFacts& facts, std::string& err)
{
    CQNF_ImageFile file;
    if (!file.Load(path, CQNF_ImageFile::AllKinds, kMaxImageSide)) {
        err = file.Reason();
        return false;
    }
    // Reset first, so a note left from an earlier call never survives; on a failed load above,
    // facts stays as it was.
    facts = InputFacts{};
    facts.resolution = file.GetResolutionX();
    facts.resolutionY = file.GetResolutionY();
    facts.resolutionUnit = file.GetResolutionUnit();
    facts.orientation = file.GetOrientation();
    if (file.GetKind() == CQNF_ImageFile::KindPSD)
        return DocumentFromPsd(file, path, doc, err, &facts.note);
    RasterImage image;
    ImageFromFile(file, image);
    doc = HostDocument::FromImage(std::move(image), "Layer 1");
    return true;
}

}  // namespace hostapp

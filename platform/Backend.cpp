#include "platform/Backend.h"

#include "platform/Headless.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace plat {

#ifndef TESSOLO_HAVE_GTK
std::unique_ptr<Platform> OpenGtk(std::string& error)
{
    error = "this build has no GTK window backend";
    return nullptr;
}
#endif

namespace {

// Text as a sentence of its own: its first letter a capital, a full stop
// at its end.
std::string Sentence(std::string text)
{
    if (!text.empty()) {
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        if (text.back() != '.')
            text += '.';
    }
    return text;
}

// Whether a and b name one place: the chooser gives a whole path, the run
// may know its file by a relative one.
bool SamePlace(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || std::filesystem::absolute(a, ec).lexically_normal() ==
                         std::filesystem::absolute(b, ec).lexically_normal();
}

}  // namespace

RefusalBox DescribeRefusal(const QnRefusal& refusal, const std::string& chosen)
{
    RefusalBox box;
    box.headline = kRefusedSaveTitle;
    box.name = refusal.file.empty() ? chosen : refusal.file;
    // The reason names the file it would write over only when that is not
    // the file on the line above.
    const bool itself = !refusal.over.empty() && SamePlace(refusal.over, box.name);
    box.reason = Sentence(itself ? refusal.overItself : refusal.reason);
    // The refusal's own advice, or the chooser's where it has none; a
    // reason that says the name it must have is advice enough.
    if (refusal.adviceAs != QnRefusal::Advice::NamedInReason)
        box.advice = refusal.advice.empty() ? "Choose another name or folder." : Sentence(refusal.advice);
    return box;
}

std::unique_ptr<Platform> OpenPlatform(const std::string& which, std::string& error)
{
    std::string name = which;
    if (name.empty()) {
        const char* env = std::getenv("TESSOLO_PLATFORM");
        name = env && *env ? env : "gtk";
    }
    if (name == "headless")
        return std::make_unique<HeadlessPlatform>();
    if (name == "gtk")
        return OpenGtk(error);
    error = "unknown window backend '" + name + "' (headless or gtk)";
    return nullptr;
}

}  // namespace plat

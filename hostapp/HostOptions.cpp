// tessolo-host's command line: one table of options with their help, from
// which both the parser and the usage text are made.
#include "hostapp/HostProgram.h"

#include "core/String.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace hostapp {

namespace {

// Reads exactly six hexadecimal digits, in either case, as two digits per channel in red, green,
// blue order. Any other length, or any character that is not a hex digit, gives false.
bool ParseColor(const std::string& text, uint8_t rgb[3])
{
    if (text.size() != 6)
        return false;
    for (int c = 0; c < 3; ++c) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            const char ch = text[static_cast<size_t>(c * 2 + k)];
            unsigned d;
            if (ch >= '0' && ch <= '9')
                d = static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                d = static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                d = static_cast<unsigned>(ch - 'A' + 10);
            else
                return false;
            // Each digit shifts the value one hex place. For "80", 8 becomes 8 and then 8*16+0 =
            // 128, so "ff8000" gives 255, 128, 0.
            v = v * 16 + d;
        }
        rgb[c] = static_cast<uint8_t>(v);
    }
    return true;
}

// "FILE[:NAME]"; the name defaults to the file's stem.
LayerArg ParseLayerArg(const std::string& text)
{
    // Splits at the last colon, so a path that holds colons keeps them: "dir:a/sky.png:Top" gives
    // path "dir:a/sky.png" and name "Top". A colon at position 0 is not taken as a separator, so
    // ":x" is a path with no name.
    LayerArg a;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        a.path = text.substr(0, colon);
        a.name = text.substr(colon + 1);
    } else {
        a.path = text;
    }
    // An empty name, from "sky.png:" or from text with no colon, falls back to the stem.
    // "photos/sky.png" becomes the layer "sky".
    if (a.name.empty())
        a.name = std::filesystem::path(a.path).stem().string();
    return a;
}

// What an option's handler gets: the command line, the option's value
// (empty for a switch) and where to put a reason.
struct Use {
    // Every member is a reference. A Use is built afresh for each option in ParseHostCommandLine
    // and lives only for that one handler call.
    HostCommandLine& cmd;
    const std::string& option;
    const std::string& value;
    std::string& err;

    // Parses value within lo..hi inclusive. On failure err names the range, as in "--repeat needs
    // a whole number from 1 to 100".
    bool Number(int64_t lo, int64_t hi, int64_t& n) const
    {
        if (qnParseInteger(value, lo, hi, n, 0))
            return true;
        err = option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    // Writes the parsed channels straight into rgb, for example the command line's foreground or
    // background colour.
    bool Colour(uint8_t rgb[3]) const
    {
        if (ParseColor(value, rgb))
            return true;
        err = option + " takes a colour as RRGGBB";
        return false;
    }
};

// The roads a run takes: which of them an option is of use to.
enum Road : unsigned { kReplay = 1, kDialog = 2, kAbout = 4, kFiltering = kReplay | kDialog, kEveryRoad = 7 };

// One row of the command line. The same row drives the parser (apply), the usage text (name,
// value, help) and the check for unused options (roads).
struct Option {
    const char* name;  // "--fg", "--replay"
    const char* value;  // what the value is called; null for a switch
    const char* help;
    bool (*apply)(const Use& u);
    // The roads that use it: About shows a window and filters nothing, and
    // only the dialog's windows ask for a colour.
    unsigned roads = kFiltering;
};

// The range is checked on the 64-bit value before the cast. The cast to T therefore keeps the
// number whenever lo..hi fits in T.
template <class T>
bool SetNumber(const Use& u, int64_t lo, int64_t hi, T& to)
{
    int64_t n = 0;
    if (!u.Number(lo, hi, n))
        return false;
    to = static_cast<T>(n);
    return true;
}

// The table's order is the order of the usage lines. Names are matched whole, so there are no
// abbreviations and no "--name=value" form. A row without a fifth member serves only a replay and
// --dialog.
const Option kOptions[] = {
    {"--plugin", "PATH", "the plug-in library (default $TESSOLO_PLUGIN, else the bundle beside the program)",
     [](const Use& u) { return u.cmd.plugin = u.value, true; }, kEveryRoad},
    {"--replay", nullptr, "run Prepare, Start, Finish without the dialog (the default)",
     [](const Use& u) { return u.cmd.sequence = StandInHost::Sequence::Replay, true; }, kEveryRoad},
    {"--dialog", nullptr, "ask for the dialog first (Parameters)",
     [](const Use& u) { return u.cmd.sequence = StandInHost::Sequence::Dialog, true; }, kEveryRoad},
    {"--about", nullptr, "show the About box only",
     [](const Use& u) { return u.cmd.sequence = StandInHost::Sequence::About, true; }, kEveryRoad},
    {"--descriptor", "FILE",
     "scripting descriptor: a replay reads it and leaves it as it is; --dialog reads it and writes it after success",
     [](const Use& u) { return u.cmd.descriptorFile = u.value, true; }},
    {"--play-info", "N", "the descriptor's play information, 0..2 (1 asks for the dialog)",
     [](const Use& u) { return SetNumber(u, 0, 2, u.cmd.settings.playInfo); }},
    {"--repeat", "N", "run the sequence N times in one load, 1..100",
     [](const Use& u) { return SetNumber(u, 1, 100, u.cmd.repeat); }, kEveryRoad},
    {"--quality", "N", "a .jpg or .jpeg OUTPUT's quality, 1..100 (90)",
     [](const Use& u) { return SetNumber(u, 1, 100, u.cmd.quality); }},
    {"--mode", "gray|rgb|cmyk", "convert the document first",
     [](const Use& u) {
         // The mode is kept as text; only these three words get through.
         if (u.value != "gray" && u.value != "rgb" && u.value != "cmyk")
             return u.err = "--mode takes gray, rgb or cmyk", false;
         return u.cmd.mode = u.value, true;
     }},
    {"--selection", "MASK", "gray image: selection mask", [](const Use& u) { return u.cmd.selection = u.value, true; }},
    {"--add-layer", "FILE[:NAME]", "a layer above the input (repeatable)",
     [](const Use& u) { return u.cmd.layers.push_back(ParseLayerArg(u.value)), true; }},
    {"--target", "N",
     "index of the layer to filter, bottom first, 0 to the layers less 1 (default: the input, or the top layer "
     "of a PSD document)",
     [](const Use& u) { return SetNumber(u, 0, 1000, u.cmd.target); }},
    {"--channel", "FILE[:NAME]", "an extra document channel (repeatable)",
     [](const Use& u) { return u.cmd.channels.push_back(ParseLayerArg(u.value)), true; }},
    {"--protect-transparency", nullptr,
     "the filtered layer's transparency may not change (a transparent layer only; not with --filter-case)",
     [](const Use& u) { return u.cmd.settings.protectTransparency = true, true; }},
    {"--fg", "RRGGBB", "foreground colour (black); layout mode draws the lines in it",
     [](const Use& u) { return u.Colour(u.cmd.foreground); }},
    {"--bg", "RRGGBB", "background colour (white); layout mode draws the lines on it",
     [](const Use& u) { return u.Colour(u.cmd.background); }},
    {"--resolution", "DPI", "the document's resolution, 1..30000 (default: the input's, else 72)",
     [](const Use& u) { return SetNumber(u, 1, 30000, u.cmd.resolution); }},
    {"--ruler", "N", "the ruler-units property, 0..100 (handed to every run; the window shows it)",
     [](const Use& u) { return SetNumber(u, 0, 100, u.cmd.ruler); }},
    {"--icc", "FILE", "an ICC profile for the document (handed to every run; the window's PSD export writes it)",
     [](const Use& u) { return u.cmd.icc = u.value, true; }},
    {"--host-sig", "XXXX", "the host signature sent",
     [](const Use& u) {
         // size() counts bytes, so the signature must be exactly four bytes, which FILTER_FOURCC
         // packs in the given order.
         if (u.value.size() != 4)
             return u.err = "--host-sig takes four characters", false;
         const std::string& t = u.value;
         return u.cmd.settings.hostSig = FILTER_FOURCC(t[0], t[1], t[2], t[3]), true;
     }},
    {"--image-mode", "N", "send this mode number instead of the document's",
     [](const Use& u) { return SetNumber(u, 0, 32767, u.cmd.settings.imageMode.emplace()); }},
    {"--depth", "N", "send this depth instead of 8", [](const Use& u) { return SetNumber(u, 1, 32, u.cmd.settings.depth); }},
    {"--filter-case", "N",
     "send this filter case instead of the document's, -100..100; 3 to 7 (transparency) on a transparent layer only",
     [](const Use& u) { return SetNumber(u, -100, 100, u.cmd.settings.filterCase.emplace()); }},
    {"--max-space", "BYTES", "space per request (8388608)",
     [](const Use& u) { return SetNumber(u, 0, 0x7FFFFFFF, u.cmd.settings.maxSpace); }},
    {"--row-pad", "N", "pad every row handed out by N bytes",
     [](const Use& u) { return SetNumber(u, 0, 4096, u.cmd.settings.rowPad); }},
    {"--loose-space", nullptr, "do not refuse requests above the space offered",
     [](const Use& u) { return u.cmd.settings.strictSpace = false, true; }},
    {"--max-text", "N", "refuse descriptor texts longer than N bytes",
     [](const Use& u) { return SetNumber(u, 0, 0x7FFFFFFF, u.cmd.settings.maxText); }},
    {"--abort-after", "N", "the abort test answers yes from its N-th call",
     [](const Use& u) { return SetNumber(u, 1, 0x7FFFFFFF, u.cmd.settings.abortAfter); }},
    {"--pick", "RRGGBB|cancel", "the colour picker's answer, cancel by default",
     [](const Use& u) {
         // Each form sets pickCancels, so when --pick is given more than once the last one
         // decides.
         if (u.value == "cancel")
             return u.cmd.settings.pickCancels = true, true;
         if (!ParseColor(u.value, u.cmd.settings.pick))
             return u.err = "--pick takes RRGGBB or cancel", false;
         return u.cmd.settings.pickCancels = false, true;
     },
     kDialog},
    {"--no-advance-state", nullptr, "offer no advanceState procedure",
     [](const Use& u) { return u.cmd.settings.offerAdvanceState = false, true; }},
    {"--no-abort", nullptr, "offer no abort procedure", [](const Use& u) { return u.cmd.settings.offerAbort = false, true; }},
    {"--no-progress", nullptr, "offer no progress procedure",
     [](const Use& u) { return u.cmd.settings.offerProgress = false, true; }},
    {"--no-color-services", nullptr, "offer no colour services (the plug-in then opens the desktop's colour chooser)",
     [](const Use& u) { return u.cmd.settings.offerColorServices = false, true; }, kDialog},
    {"--no-properties", nullptr, "offer no properties",
     [](const Use& u) { return u.cmd.settings.offerProperties = false, true; }},
    {"--no-handles", nullptr, "offer no handle procedures",
     [](const Use& u) { return u.cmd.settings.offerHandles = false, true; }},
    {"--no-descriptor", nullptr, "offer no scripting descriptors",
     [](const Use& u) { return u.cmd.settings.offerDescriptors = false, true; }},
    {"--no-suites", nullptr, "offer no suites", [](const Use& u) { return u.cmd.settings.offerSuites = false, true; }},
    {"--no-document-info", nullptr, "offer no document information",
     [](const Use& u) { return u.cmd.settings.offerDocumentInfo = false, true; }},
    {"-v", nullptr, "print what the plug-in asked for", [](const Use& u) { return u.cmd.verbose = true, true; },
     kEveryRoad},
};

// Linear search over kOptions. Null means the word is not an option, and the parser reports it as
// unknown.
const Option* FindOption(const std::string& name)
{
    for (const Option& o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

// The three switches that set the sequence. Only one of them may be given, and they are left out
// of the list AboutOptions builds.
bool ChoosesRoad(const std::string& name)
{
    return name == "--replay" || name == "--dialog" || name == "--about";
}

// "--plugin, --repeat and -v": the options About has a use for beside
// itself.
std::string AboutOptions()
{
    // Collects every option whose roads include kAbout, apart from the road switches. With the
    // table as it stands this gives "--plugin, --repeat and -v".
    std::vector<std::string> names;
    for (const Option& o : kOptions)
        if ((o.roads & kAbout) && !ChoosesRoad(o.name))
            names.push_back(o.name);
    std::string text;
    // The first name takes no separator, the last takes " and " and the others take ", ". One name
    // stands alone, and two read "a and b".
    for (size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text;
}

// Any sequence other than About or Dialog counts as the replay road.
Road RoadOf(StandInHost::Sequence s)
{
    return s == StandInHost::Sequence::About ? kAbout : s == StandInHost::Sequence::Dialog ? kDialog : kReplay;
}

// Why an option given is of no use to the run the rest of the line asks
// for; empty when it is. Taken in silence, it would leave the user
// believing it had done something.
std::string UnusedOptionReason(const Option& o, const HostCommandLine& cmd)
{
    // Runs only after the whole line has been read. That makes the order of options irrelevant:
    // "--abort-after 3 --no-abort" and "--no-abort --abort-after 3" are refused alike.
    const std::string name = o.name;
    const Road road = RoadOf(cmd.sequence);
    // The road check comes first. On --about every filtering option gets the About message;
    // otherwise a dialog-only option gets the replay message.
    if (!(o.roads & road)) {
        if (road == kAbout)
            return name + " has no use with --about, which only shows the About window (it takes " + AboutOptions() +
                   ")";
        return name + " serves the plug-in's windows, which only --dialog opens: a replay opens none";
    }
    // OutputKind::None passes. That covers an About run without OUTPUT, and "-", which this file
    // lets through.
    if (name == "--quality" && cmd.outputKind != OutputKind::JPEG && cmd.outputKind != OutputKind::None)
        return "--quality sets a JPEG output's quality, and OUTPUT (" + cmd.output + ") is " +
               (cmd.outputKind == OutputKind::PSD ? "a PSD document" : "a PNG image") + ": name it .jpg or .jpeg";
    // The filter case given is sent whatever the transparency's case.
    if (name == "--protect-transparency" && cmd.settings.filterCase)
        return "--protect-transparency has no use with --filter-case, whose case is sent instead";
    // Facts handed over through a service the host was told to leave out.
    if (name == "--abort-after" && !cmd.settings.offerAbort)
        return "--abort-after answers the abort test, which --no-abort leaves out";
    // Each of these pairs refuses a value whose service the host was told not to offer, so the
    // value could never reach the plug-in.
    if (name == "--ruler" && !cmd.settings.offerProperties)
        return "--ruler is handed over as a property, which --no-properties leaves out";
    if (name == "--icc" && !cmd.settings.offerHandles)
        return "--icc is handed over in a handle, which --no-handles leaves out";
    if (name == "--pick" && !cmd.settings.offerColorServices)
        return "--pick answers the host's colour picker, which --no-color-services leaves out";
    // Descriptor texts go through descriptors handed over in handles: a host
    // without either takes none to limit.
    if (name == "--max-text" && (!cmd.settings.offerDescriptors || !cmd.settings.offerHandles))
        return std::string("--max-text limits the descriptor texts the plug-in writes, which ") +
               (cmd.settings.offerDescriptors ? "--no-handles" : "--no-descriptor") + " leaves out";
    // A host without descriptors or handles hands the plug-in no
    // descriptor: it could neither replay one nor record one.
    if (name == "--descriptor" && (!cmd.settings.offerDescriptors || !cmd.settings.offerHandles))
        return std::string("--descriptor cannot be ") + (road == kReplay ? "replayed" : "read or recorded") +
               " by a host that offers " +
               (cmd.settings.offerDescriptors ? "no handles (--no-handles)" : "no descriptors (--no-descriptor)");
    return {};
}

}  // namespace

// Assembled from kOptions, so a new row appears in the usage with no further edit.
std::string HostUsage()
{
    std::string text =
        "usage: tessolo-host [options] INPUT OUTPUT\n"
        "Runs a filter plug-in on an image as a host would and saves the result.\n"
        "INPUT is a PNG, JPEG or layered PSD image; a photo is turned upright by its EXIF orientation, and its\n"
        "resolution is kept. OUTPUT's name picks the format: .png or .jpg/.jpeg (the filtered layer), .psd (every\n"
        "layer, the filtered one in place). The output is never the input, nor a file without write permission.\n"
        "Without --descriptor and without a dialog the plug-in replays its last settings (\"last.data\").\n"
        "The options serve a run that filters (a replay, or --dialog) unless they say otherwise; --about takes\n" +
        AboutOptions() + " only. An option the run has no use for is refused.\n";
    for (const Option& o : kOptions) {
        std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
        // Pads each head to 26 columns and always leaves at least one space. "  --fg RRGGBB" (13
        // characters) is padded to 26, while "  --add-layer FILE[:NAME]" (26) grows to 27.
        head.resize(std::max<size_t>(head.size() + 1, 26), ' ');
        // Only rows whose roads are exactly kDialog, currently --pick and --no-color-services, get
        // the "(--dialog only)" note.
        text += head + o.help + (o.roads == kDialog ? " (--dialog only)" : "") + "\n";
    }
    text += "--help or -h right after tessolo-host prints this; among the other words it is refused.\n";
    text += "exit: 0 done, 1 cancelled, 2 bad command line, 3 host error (input, output, plug-in), 4 host protocol "
            "broken, 5 plug-in error\n";
    return text;
}

// A set, non-empty TESSOLO_PLUGIN wins. Otherwise the path is taken two folders up from the
// running program: /opt/t/bin/tessolo-host gives /opt/t/bundle/Tessolo/Tessolo.so. When
// /proc/self/exe cannot be read, the bare name "Tessolo.so" is returned.
std::string DefaultPluginPath()
{
    if (const char* env = std::getenv("TESSOLO_PLUGIN"); env && *env)
        return env;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "Tessolo.so";
    return (self.parent_path().parent_path() / "bundle" / "Tessolo" / "Tessolo.so").string();
}

// help is set only when --help or -h is the first argument, and then nothing else is parsed.
// Otherwise out is filled in place, and err holds a one-line reason when false is returned.
bool ParseHostCommandLine(const std::vector<std::string>& args, HostCommandLine& out, bool& help, std::string& err)
{
    help = false;
    std::vector<std::string> positional;
    std::vector<const Option*> given;
    const Option* road = nullptr;  // --replay, --dialog or --about
    // The usage is asked for right after the program's name, as every
    // program of the system asks for it; anywhere else the word stands
    // where an option does, and is refused in the words they all give.
    const auto asksForHelp = [](const std::string& a) { return a == "--help" || a == "-h"; };
    if (!args.empty() && asksForHelp(args[0])) {
        help = true;
        return true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Checked only on words the loop reaches as options or positionals. A value is taken by
        // ++i below without this test, so "--plugin -h" names a plug-in called "-h".
        if (asksForHelp(a)) {
            err = a + " asks for the usage only right after the command's name, not among its arguments";
            return false;
        }
        // An empty word and a lone "-" are positionals, so either can reach the empty-name check
        // or the output check below.
        if (a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        const Option* o = FindOption(a);
        if (!o) {
            err = "unknown option " + a;
            return false;
        }
        // Static, so the reference a switch's Use holds stays valid.
        static const std::string kNone;
        // No option takes an empty value: "--descriptor ''" would otherwise
        // name no descriptor, and the last settings would replay instead.
        if (o->value && (i + 1 >= args.size() || args[i + 1].empty())) {
            // An empty name of a file or folder is worded as every program words it.
            const std::string word = std::string(o->value).substr(0, std::string(o->value).find('['));
            // The part of the value's label before "[": "FILE[:NAME]" gives "FILE". Given an empty
            // word, "--add-layer ''" reports "FILE is an empty name". A missing word, or a label
            // that is not a name, reports "--add-layer needs a value".
            const bool names = i + 1 < args.size() && (word == "FILE" || word == "PATH" || word == "MASK");
            err = names ? word + " is an empty name" : a + " needs a value";
            return false;
        }
        const std::string& value = o->value ? args[++i] : kNone;
        // A handler that fails has already written err. The options before it have already changed
        // out.
        if (!o->apply(Use{out, a, value, err}))
            return false;
        // Repeating the same road switch passes (road == o). Two different road switches are
        // refused.
        if (ChoosesRoad(a)) {
            // The last would win, and the other be taken in silence.
            if (road && road != o) {
                err = std::string(road->name) + " and " + a + " cannot be given together";
                return false;
            }
            road = o;
        }
        // Every occurrence is kept, so each one passes through UnusedOptionReason.
        given.push_back(o);
    }
    // About takes up to two positionals; the other roads need exactly INPUT and OUTPUT.
    if (out.sequence == StandInHost::Sequence::About ? positional.size() > 2 : positional.size() != 2) {
        err = "expected INPUT and OUTPUT";
        return false;
    }
    // An empty name is no file: the host would otherwise open a blank
    // document of its own (as About does) and filter that.
    for (size_t k = 0; k < positional.size(); ++k) {
        if (positional[k].empty()) {
            err = std::string(k == 0 ? "INPUT" : "OUTPUT") + " is an empty name";
            return false;
        }
    }
    // An About run with no positionals leaves input and output as they were.
    if (positional.size() > 0)
        out.input = positional[0];
    if (positional.size() > 1) {
        out.output = positional[1];
        out.outputKind = OutputKindOf(out.output);
        // "-" is refused with the output's faults, as every program that
        // writes files only refuses it.
        if (out.outputKind == OutputKind::None && out.output != "-") {
            err = out.output + ": the output name must end in .png, .jpg, .jpeg or .psd";
            return false;
        }
    }
    // Reports the first unused option in command-line order.
    for (const Option* o : given)
        if (std::string reason = UnusedOptionReason(*o, out); !reason.empty()) {
            err = std::move(reason);
            return false;
        }
    // An empty plugin here means --plugin was never given, since an empty value for it was refused
    // above.
    if (out.plugin.empty())
        out.plugin = DefaultPluginPath();
    return true;
}

}  // namespace hostapp

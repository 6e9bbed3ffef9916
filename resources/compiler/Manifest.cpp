/*
 * Reads a line-based description of windows, controls, fonts, shortcuts, help links, shapes and
 * expected names into a Manifest, throwing an Error tagged with file and line at the first
 * problem. Each line is split into tokens (bare words, quoted texts, '#' comments). Its first word
 * picks a handler, and statements between "window" and "end" add decorations, rects or controls to
 * the window being built. Included and expected files resolve against the folder of the file
 * naming them, and every file read is listed in files. Templates store raw lines until "end", and
 * "use" replays them through the same line handler with their $variables replaced.
 */
#include "resources/compiler/Manifest.h"

#include "resources/compiler/Error.h"

#include "core/ErrorManager.h"
#include "core/ErrorWords.h"
#include "core/StdFile.h"
#include "engine/LayoutLimits.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace rc {

// Indexes by the Kind's value, so the array's order must follow the enum's: button is 0 and ruler,
// the last, is 10. KindOf relies on this to read words back.
const char* KindWord(Kind k)
{
    static const char* words[] = {"button", "check", "radio", "slider", "edit", "list",
                                  "scroll", "stext", "image", "progress", "ruler"};
    return words[int(k)];
}

// Same order as KindWord; image and ruler share the "Static Images" folder.
const char* KindFolder(Kind k)
{
    static const char* folders[] = {"Buttons", "Check Boxes", "Radio Buttons", "Sliders", "Edits", "Lists",
                                    "Scroll Bars", "Static Texts", "Static Images", "Progresses",
                                    "Static Images"};
    return folders[int(k)];
}

namespace {

// Tries every kind from 0 up to Ruler against KindWord. On no match k is left unchanged and false
// is returned, which WindowLine turns into an unknown statement error.
bool KindOf(const std::string& word, Kind& k)
{
    for (int i = 0; i <= int(Kind::Ruler); ++i)
        if (word == KindWord(Kind(i))) {
            k = Kind(i);
            return true;
        }
    return false;
}

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits on whitespace, and a '#' outside quotes ends the line while one inside a quoted text is
// kept. A quote runs to the next quote with no escape, so a text cannot hold '"'. Quoted tokens
// are flagged so that a quoted "end" is not the keyword. Example: label 10,20 "Size: 4" # note
// gives three tokens.
std::vector<Token> Tokenize(const std::string& line, const Where& where)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        Token t;
        if (line[i] == '"') {
            // An opening quote with no closing one on the same line throws; a text never spans
            // lines.
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                throw Error(where.Tell() + ": unterminated text");
            t.text = line.substr(i + 1, end - i - 1);
            t.quoted = true;
            i = end + 1;
        } else {
            const size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            t.text = line.substr(start, i - start);
        }
        out.push_back(t);
    }
    return out;
}

// A whole number, or a sum such as "216+26" (templates offset their rows).
long long Number(const std::string& s, const Where& where)
{
    // Each piece is read by strtoll and added. A '+' is skipped, while a '-' is left for the next
    // strtoll as its sign. "216+26" gives 216 then 26, so 242; "216-26" gives 216 then -26, so
    // 190. Any other character after a piece throws.
    long long total = 0;
    const char* p = s.c_str();
    // An empty text is refused here, as the loop would otherwise return 0.
    if (!*p)
        throw Error(where.Tell() + ": a number is missing");
    while (*p) {
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p || (*end && *end != '+' && *end != '-'))
            throw Error(where.Tell() + ": '" + s + "' is not a whole number");
        total += v;
        p = *end == '+' ? end + 1 : end;
    }
    return total;
}

// getline drops a final empty field and yields none for an empty text, so "1,2," has two fields
// and "" none. Inner empty fields are kept, which Font counts on for "..".
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    return out;
}

// parts is 2 for a point, 3 for sep's X,Y,W and 4 for a full box. The field count must match
// exactly, and each field may be a sum, so "216+26,40" is x 242, y 40. Fields not asked for keep
// Box's defaults.
Box ParseBox(const std::string& s, const Where& where, size_t parts)
{
    const auto f = Split(s, ',');
    if (f.size() != parts)
        throw Error(where.Tell() + ": '" + s + "' should be " + (parts == 4 ? "X,Y,W,H" : "X,Y"));
    Box b;
    b.x = int(Number(f[0], where));
    b.y = int(Number(f[1], where));
    if (parts > 2)
        b.w = int(Number(f[2], where));
    if (parts > 3)
        b.h = int(Number(f[3], where));
    return b;
}

// Only checks the shape A..B, not that both ends are present; a text starting with '.' is not
// taken as a range.
bool IsRange(const std::string& s) { return s.find("..") != std::string::npos && !s.empty() && s[0] != '.'; }

// An end of a slider's range: a number, or the name of a limit the layout
// keeps in engine/LayoutLimits.h, so that a window's slider takes what the
// command lines and the engine take without a second copy of the number.
long long RangeEnd(const std::string& s, const Where& where)
{
    // Names must match exactly. A word starting with a letter that is not one of these throws
    // rather than reaching Number, so a misspelt limit is reported by name; anything else,
    // including a negative number or a sum, goes to Number.
    static const std::pair<const char*, uint32_t> kLimits[] = {
        {"kQnMostGridCells", kQnMostGridCells},     {"kQnLeastKnob", kQnLeastKnob},
        {"kQnMostKnob", kQnMostKnob},               {"kQnLeastKnifeWidth", kQnLeastKnifeWidth},
        {"kQnMostKnifeWidth", kQnMostKnifeWidth},
    };
    for (const auto& [name, value] : kLimits)
        if (s == name)
            return value;
    if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0])))
        throw Error(where.Tell() + ": '" + s + "' is no limit of engine/LayoutLimits.h");
    return Number(s, where);
}

// Holds the manifest being built plus state that spans lines and included files: the open window
// and any template being recorded. One Parser reads one top-level file or text with its includes.
class Parser {
public:
    Manifest m;

    // The path is recorded in files before any check. The whole file is then read at once and
    // parsed with its own folder as the base for the paths it names.
    void File(const std::string& path)
    {
        m.files.push_back(path);
        // A folder, FIFO or device is refused before it is opened: a FIFO
        // would keep the build waiting.
        if (const std::string why = qnRegularFileProblem(path); !why.empty())
            throw Error(why);
        std::ifstream in(path);
        if (!in)
            throw Error(qnFileFailure(path, false, qnerr::FileNotOpened));
        std::stringstream ss;
        ss << in.rdbuf();
        Text(ss.str(), path, Dir(path));
    }

    // Lines are counted from 1 for messages. A template must end in the text that starts it,
    // checked here for each file, whereas an open window is checked only by Finish, after every
    // include has been read.
    void Text(const std::string& text, const std::string& name, const std::string& dir)
    {
        std::istringstream in(text);
        std::string line;
        Where where{name, 0};
        while (std::getline(in, line)) {
            ++where.line;
            Line(line, where, dir);
        }
        if (m_template)
            throw Error(name + ": template '" + m_templateName + "' has no end");
    }

    // Called once after the top-level text; a window still open here lacks its "end".
    void Finish()
    {
        if (m_window)
            throw Error(m_window->where.Tell() + ": window '" + m_window->name + "' has no end");
    }

private:
    // Everything before the last '/', or "." for a bare name: "ui/main.txt" gives "ui", so its
    // "include a.txt" reads "ui/a.txt".
    static std::string Dir(const std::string& path)
    {
        const size_t cut = path.rfind('/');
        return cut == std::string::npos ? "." : path.substr(0, cut);
    }

    void Line(const std::string& line, const Where& where, const std::string& dir)
    {
        // While recording, lines are stored raw with their place and not run; only an unquoted
        // "end" as first word stops the recording, so a template cannot hold a window's closing
        // "end". Each line is still tokenized so an unterminated quote is reported where it is
        // written.
        if (m_template) {
            auto toks = Tokenize(line, where);
            if (!toks.empty() && toks[0].text == "end" && !toks[0].quoted) {
                m_template = false;
                return;
            }
            m_templates[m_templateName].push_back({line, where});
            return;
        }
        // Blank and comment-only lines give no tokens.
        auto toks = Tokenize(line, where);
        if (toks.empty())
            return;
        const std::string& w = toks[0].text;
        // The statements from include to icons are taken inside or outside a window; any other
        // word needs an open window.
        if (w == "include") {
            Need(toks, 2, where, "include FILE");
            // Paths in include, expect and icons resolve against the folder of the file holding
            // the line; for a replayed template line, that of the use line.
            File(dir + "/" + toks[1].text);
        } else if (w == "template") {
            Need(toks, 2, where, "template NAME");
            m_template = true;
            m_templateName = toks[1].text;
            // Defining a template again under the same name replaces its lines.
            m_templates[m_templateName].clear();
        } else if (w == "use") {
            Use(toks, where, dir);
        } else if (w == "font") {
            Font(toks, where, dir);
        } else if (w == "window") {
            WindowStart(toks, where);
        } else if (w == "end") {
            if (!m_window)
                throw Error(where.Tell() + ": 'end' outside a window");
            // Clearing the open window lets a later "window" line start a new one.
            m_window = nullptr;
        } else if (w == "accel") {
            Accel(toks, where);
        } else if (w == "help") {
            Help(toks, where);
        } else if (w == "shape") {
            ShapeLine(toks, where);
        } else if (w == "expect") {
            Need(toks, 2, where, "expect FILE");
            Expect(dir + "/" + toks[1].text);
        } else if (w == "icons") {
            Need(toks, 2, where, "icons DIR");
            m.iconDir = dir + "/" + toks[1].text;
        } else {
            if (!m_window)
                throw Error(where.Tell() + ": '" + w + "' outside a window");
            WindowLine(toks, where);
        }
    }

    static void Need(const std::vector<Token>& t, size_t n, const Where& where, const char* form)
    {
        if (t.size() < n)
            throw Error(where.Tell() + ": expected '" + form + "'");
    }

    // Each P=VALUE becomes a "$P" to replace. With R and RG both given, sorting by length replaces
    // "$RG" before "$R" could match its first two characters.
    void Use(const std::vector<Token>& toks, const Where& where, const std::string& dir)
    {
        Need(toks, 2, where, "use NAME P=VALUE");
        auto it = m_templates.find(toks[1].text);
        if (it == m_templates.end())
            throw Error(where.Tell() + ": no template '" + toks[1].text + "'");
        // Longest names first, so "$R" never eats the start of "$RG".
        std::vector<std::pair<std::string, std::string>> vars;
        for (size_t i = 2; i < toks.size(); ++i) {
            const size_t eq = toks[i].text.find('=');
            if (eq == std::string::npos)
                throw Error(where.Tell() + ": '" + toks[i].text + "' should be VAR=VALUE");
            vars.emplace_back("$" + toks[i].text.substr(0, eq), toks[i].text.substr(eq + 1));
        }
        std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        const auto lines = it->second;  // a copy: a used template may define templates
        for (const auto& [text, at] : lines) {
            std::string s = text;
            // The search resumes after the inserted value, so a value containing its own variable
            // is not replaced again and the loop ends.
            for (const auto& [var, value] : vars)
                for (size_t p = s.find(var); p != std::string::npos; p = s.find(var, p + value.size()))
                    s.replace(p, var.size(), value);
            // Any '$' left before a '#' is a variable without a value; find('#') gives npos when
            // there is no '#', so then any '$' counts.
            if (s.find('$') != std::string::npos && s.find('$') < s.find('#'))
                throw Error(at.Tell() + ": template variable left unset (used at " + where.Tell() + ")");
            // The replayed line reports the template's own file and line, tagged with the place of
            // the use; nested uses stack these tags.
            Where w2{at.file + " (used at " + where.Tell() + ")", at.line};
            Line(s, w2, dir);
        }
    }

    // FILE is relative to the current folder and PX may be a sum. The optional range splits on
    // '.', so "32..126" gives "32", "", "126": three fields with an empty middle is the only
    // accepted form.
    void Font(const std::vector<Token>& t, const Where& where, const std::string& dir)
    {
        Need(t, 4, where, "font \"NAME\" FILE PX [FIRST..LAST]");
        FontDef f;
        f.name = t[1].text;
        f.file = dir + "/" + t[2].text;
        f.px = unsigned(Number(t[3].text, where));
        if (t.size() > 4) {
            const auto r = Split(t[4].text, '.');
            if (r.size() != 3 || !r[1].empty())
                throw Error(where.Tell() + ": code range should be FIRST..LAST");
            f.first = int(Number(r[0], where));
            f.last = int(Number(r[2], where));
        }
        f.where = where;
        m.fonts.push_back(f);
    }

    // Opening a window while one is open throws, so m.windows grows only when m_window is null,
    // and the pointer to its last element stays valid until "end". The size splits at the first
    // 'x': "320x200" is 320 by 200. The title is optional.
    void WindowStart(const std::vector<Token>& t, const Where& where)
    {
        if (m_window)
            throw Error(where.Tell() + ": window '" + m_window->name + "' has no end");
        Need(t, 3, where, "window NAME WxH \"Title\"");
        Window win;
        win.name = t[1].text;
        const size_t x = t[2].text.find('x');
        if (x == std::string::npos)
            throw Error(where.Tell() + ": size should be WxH");
        win.width = int(Number(t[2].text.substr(0, x), where));
        win.height = int(Number(t[2].text.substr(x + 1), where));
        if (t.size() > 3)
            win.title = t[3].text;
        win.where = where;
        m.windows.push_back(win);
        m_window = &m.windows.back();
    }

    // Options, flags and the text after the positional part of a line.
    static void Rest(Item& it, const std::vector<Token>& t, size_t from)
    {
        // A quoted token sets the item's text, a later one replacing an earlier. A bare word
        // becomes a flag with value "1", and NAME=VALUE becomes an option. A repeated name keeps
        // its last value.
        for (size_t i = from; i < t.size(); ++i) {
            if (t[i].quoted) {
                it.text = t[i].text;
                continue;
            }
            const size_t eq = t[i].text.find('=');
            if (eq == std::string::npos)
                it.opts[t[i].text] = "1";
            else
                it.opts[t[i].text.substr(0, eq)] = t[i].text.substr(eq + 1);
        }
    }

    void WindowLine(const std::vector<Token>& t, const Where& where)
    {
        const std::string& w = t[0].text;
        Item it;
        it.word = w;
        it.where = where;
        // label, sep, group and rect are matched before control kinds are tried; any other word
        // must be a kind.
        if (w == "label") {
            Need(t, 3, where, "label X,Y \"text\"");
            it.box = ParseBox(t[1].text, where, 2);
            Rest(it, t, 2);
            m_window->decor.push_back(it);
            return;
        }
        if (w == "sep") {
            Need(t, 2, where, "sep X,Y,W");
            it.box = ParseBox(t[1].text, where, 3);
            // A sep is a line one pixel high, whatever its width.
            it.box.h = 1;
            Rest(it, t, 2);
            m_window->decor.push_back(it);
            return;
        }
        if (w == "group") {
            Need(t, 2, where, "group X,Y,W,H");
            it.box = ParseBox(t[1].text, where, 4);
            Rest(it, t, 2);
            m_window->decor.push_back(it);
            return;
        }
        if (w == "rect") {
            Need(t, 3, where, "rect NAME X,Y,W,H");
            it.name = t[1].text;
            it.box = ParseBox(t[2].text, where, 4);
            Rest(it, t, 3);
            m_window->rects.push_back(it);
            // A rect always goes to rects; with the inset or disc flag it is also added to decor.
            if (it.Flag("inset") || it.Flag("disc"))
                m_window->decor.push_back(it);
            return;
        }
        Control c;
        if (!KindOf(w, c.kind))
            throw Error(where.Tell() + ": unknown statement '" + w + "'");
        Need(t, 3, where, "KIND NAME X,Y,W,H ...");
        c.word = w;
        c.where = where;
        c.name = t[1].text;
        c.box = ParseBox(t[2].text, where, 4);
        size_t from = 3;
        // A slider's third field must be A..B, split at the first "..", each end a number or named
        // limit; its options start after it.
        if (c.kind == Kind::Slider) {
            if (t.size() < 4 || !IsRange(t[3].text))
                throw Error(where.Tell() + ": slider '" + c.name + "' needs a value range A..B");
            const size_t dots = t[3].text.find("..");
            c.vmin = RangeEnd(t[3].text.substr(0, dots), where);
            c.vmax = RangeEnd(t[3].text.substr(dots + 2), where);
            from = 4;
        }
        Rest(c, t, from);
        if (c.kind == Kind::Slider && c.opts.count("caption")) {
            if (c.text.empty())
                throw Error(where.Tell() + ": slider '" + c.name + "' has a caption place but no \"text\"");
            c.caption = ParseBox(c.Opt("caption"), where, 2);
            // The caption option gives only a position; its height is fixed at 16.
            c.caption.h = 16;
        }
        if (c.kind == Kind::Scroll || c.kind == Kind::Ruler) {
            // Scroll bars and rulers need exactly one of the v and h flags; both or neither
            // throws.
            if (c.Flag("v") == c.Flag("h"))
                throw Error(where.Tell() + ": " + w + " '" + c.name + "' needs exactly one of v or h");
            c.vertical = c.Flag("v");
        }
        if (c.kind == Kind::Radio) {
            if (!c.opts.count("group"))
                throw Error(where.Tell() + ": radio '" + c.name + "' needs group=G");
            // A radio's group is a number, possibly a sum.
            c.group = int(Number(c.Opt("group"), where));
        }
        m_window->controls.push_back(c);
    }

    // A single letter gives its capital, and any other printable character gives itself. F1 to F12
    // map to 220 to 231, so F5 is 224. "Plus" stands for '+', which cannot be written because it
    // splits the key text. F13 is out of range and ends at the unknown key error.
    static uint8_t KeyCode(const std::string& k, const Where& where)
    {
        if (k.size() == 1) {
            const unsigned char ch = static_cast<unsigned char>(k[0]);
            if (std::isalpha(ch))
                return uint8_t(std::toupper(ch));
            if (std::isgraph(ch))
                return ch;
        }
        if ((k.size() == 2 || k.size() == 3) && k[0] == 'F') {
            const long long n = Number(k.substr(1), where);
            if (n >= 1 && n <= 12)
                return uint8_t(219 + n);  // F1..F12 are 220..231
        }
        if (k == "Plus")
            return '+';
        throw Error(where.Tell() + ": unknown key '" + k + "'");
    }

    // The key text splits on '+': all but the last part are modifiers, the last is the key. Cmd
    // and Ctrl each set main and exclude one another, and only Cmd also sets command_key. A
    // repeated modifier throws. "Cmd+Shift+S" gives main, command_key, shift and 'S'.
    void Accel(const std::vector<Token>& t, const Where& where)
    {
        Need(t, 3, where, "accel COMMAND KEYS \"label\"");
        Shortcut s;
        s.command = uint16_t(Number(t[1].text, where));
        s.command_key = false;
        bool main = false;
        const auto parts = Split(t[2].text, '+');
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string& p = parts[i];
            if (p == "Cmd" && !main)
                s.command_key = main = true;
            else if (p == "Ctrl" && !main)
                main = true;
            else if (p == "Opt" && !s.option)
                s.option = true;
            else if (p == "Shift" && !s.shift)
                s.shift = true;
            else
                throw Error(where.Tell() + ": bad modifier '" + p + "' in '" + t[2].text + "'");
        }
        // Only an empty key text, such as a quoted "", leaves no parts.
        if (parts.empty())
            throw Error(where.Tell() + ": a shortcut needs Cmd or Ctrl");
        s.key = KeyCode(parts.back(), where);
        // Without Cmd or Ctrl a shortcut needs Shift or Opt, or a function
        // key: a plain key is for typing.
        s.main = main;
        // "Shift+X" and a lone "F5" pass; a lone "X" throws.
        if (!main && !s.shift && !s.option && !(s.key >= 220 && s.key <= 231))
            throw Error(where.Tell() + ": a shortcut needs Cmd or Ctrl, or Shift or Opt");
        if (t.size() > 3)
            s.label = t[3].text;
        m.shortcuts.push_back(s);
        // shortcutWhere is kept parallel to shortcuts, index for index.
        m.shortcutWhere.push_back(where);
    }

    void Help(const std::vector<Token>& t, const Where& where)
    {
        // "help ---" adds a separator entry with "---" in both fields.
        if (t.size() == 2 && t[1].text == "---") {
            m.help.push_back({"---", "---"});
            return;
        }
        Need(t, 3, where, "help \"title\" \"url\"");
        m.help.push_back({t[1].text, t[2].text});
    }

    // Each node after the name is three comma-separated values read by strtof; a shape may have no
    // nodes.
    void ShapeLine(const std::vector<Token>& t, const Where& where)
    {
        Need(t, 2, where, "shape \"name\" U,H,S ...");
        Shape s;
        s.name = t[1].text;
        for (size_t i = 2; i < t.size(); ++i) {
            const auto f = Split(t[i].text, ',');
            if (f.size() != 3)
                throw Error(where.Tell() + ": node '" + t[i].text + "' should be U,H,S");
            ShapeNode n;
            n.u = std::strtof(f[0].c_str(), nullptr);
            n.h = std::strtof(f[1].c_str(), nullptr);
            n.s = std::strtof(f[2].c_str(), nullptr);
            s.nodes.push_back(n);
        }
        m.shapes.push_back(s);
    }

    // Reads a separate list of KIND NAME pairs, one to a line, recorded in files like an include.
    // Blank and comment lines are skipped, and the kind word is not checked here.
    void Expect(const std::string& path)
    {
        m.files.push_back(path);
        if (const std::string why = qnRegularFileProblem(path); !why.empty())
            throw Error(why);
        std::ifstream in(path);
        if (!in)
            throw Error(path + ": cannot read the expected list");
        std::string line;
        Where where{path, 0};
        while (std::getline(in, line)) {
            ++where.line;
            auto toks = Tokenize(line, where);
            if (toks.empty())
                continue;
            if (toks.size() != 2)
                throw Error(where.Tell() + ": expected 'KIND NAME'");
            m.expected.push_back({toks[0].text, toks[1].text, where});
        }
    }

    // The window between its "window" and "end" lines, or null.
    Window* m_window = nullptr;
    bool m_template = false;
    std::string m_templateName;
    // Template lines by template name, each with its place for messages.
    std::map<std::string, std::vector<std::pair<std::string, Where>>> m_templates;
};

}  // namespace

// Reads the file with its includes, then checks for an open window; the Parser's manifest is moved
// out.
Manifest ParseManifest(const std::string& path)
{
    Parser p;
    p.File(path);
    p.Finish();
    return std::move(p.m);
}

// The text is parsed under name for messages, with dir as the base for relative paths; name itself
// is not recorded in files.
Manifest ParseManifestText(const std::string& text, const std::string& name, const std::string& dir)
{
    Parser p;
    p.Text(text, name, dir);
    p.Finish();
    return std::move(p.m);
}

}  // namespace rc

/*
 * Runs the pieces export dialog (PSD or PNG) and the knives export dialog (EPS or AI), then the
 * export each one leads to. CWnd_ExportBase builds each window from name lists that its subclass
 * supplies, and routes control messages to the subclass's i_OnRadio and i_OnCheck. After each
 * change it calls OnChangeSettings, which redraws every check and enable state from the dialog
 * model. DoExportDialog and DoExportLMDialog load the saved settings, run the modal dialog, and
 * save the settings only when it ends with 1. They then ask for a path, export, and report the
 * result. CExportProgress passes progress to the status line and the host, and turns a host
 * refusal or a Stop request into cancellation.
 */
#include "app/Wnd_Export.h"

#include "app/KnivesExport.h"
#include "app/MainModel.h"
#include "app/PiecesExport.h"
#include "core/SafeFile.h"
#include "core/SafeFileRunInputs.h"
#include "engine/Tessolo.h"
#include "host/WindowProgress.h"
#include "imaging/Font.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlStatic.h"
#include "ui/KeyCodes.h"
#include "ui/PlatformFileDialog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include <sys/stat.h>

namespace {

// The rectangle is half-open: with left 10 and right 20, x 10 is inside but x 20 is outside.
bool Inside(const qntRECT_s& r, short x, short y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

void CExportProgress::Progress(uint8_t percent, void*)
{
    // Repeated percentages are dropped, so the sequence 40, 40, 41 reaches the status and the host
    // only twice.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    if (m_pStatus)
        m_pStatus->UpdateStatusProgress(kText, percent);
    // The status line is updated before the host is asked; a false answer from the host cancels
    // the export.
    if (!m_Host.Progress(percent))
        Cancel();
}

bool CExportProgress::IsCanceled()
{
    // Polling happens only while not yet canceled and while a status exists. Pending events are
    // processed so that a Stop pressed during a long export is seen here.
    if (!m_canceled && m_pStatus) {
        m_pStatus->ProcessPendingEvents();
        if (m_pStatus->StopRequested())
            Cancel();
    }
    return m_canceled != 0;
}

// ---- Shared ------------------------------------------------------------------------

CWnd_ExportBase::~CWnd_ExportBase()
{
    // Close runs only while a window handle exists, so a window that was never created is not
    // closed.
    if (GetWindowHandle())
        Close();
}

void CWnd_ExportBase::Close()
{
    // The status helper is stopped before the window itself closes.
    m_Status.Stop(*this);
    CQNF_Window::Close();
}

CQNF_Control* CWnd_ExportBase::i_Ctrl(const char* name) const { return qnFindControl(*this, name); }

CQNF_Control* CWnd_ExportBase::i_Own(const char* suffix) const
{
    // The control name is the window name plus the suffix: "Export" with "_Help" gives
    // "Export_Help".
    return i_Ctrl((std::string(m_pWindowName) + suffix).c_str());
}

bool CWnd_ExportBase::i_On(const char* name) const
{
    CQNF_Control* c = i_Ctrl(name);
    // A control that is not found reads as unchecked.
    return c && c->GetCheck();
}

// Adds one control per name, all of the same type, and stops at the first failure. Controls added
// before the failure stay. Static texts start empty and take the info font, so m_nInfoFont must
// already be set.
bool CWnd_ExportBase::i_Add(const char* const* names, size_t count, unsigned char type)
{
    for (size_t i = 0; i < count; ++i) {
        const unsigned long id = AddControl(names[i], type);
        if (id == None)
            return false;
        if (type == qnctl::StaticText) {
            auto* t = static_cast<CQNF_CtrlStaticText*>(GetControl(id));
            t->SetFont(GetFont(m_nInfoFont));
            t->SetText("", 3, 0, 12);
        }
    }
    return true;
}

unsigned char CWnd_ExportBase::OnCreate(CQNF_LayerSet*, unsigned short, unsigned short)
{
    const std::string w = m_pWindowName;
    // The strings in own must outlive the pointers in buttons; both live until this method
    // returns, which covers the i_Add call.
    const std::string own[] = {w + "_CloseX", w + "_Cancel", w + "_Export", w + "_Help"};
    const char* const buttons[] = {own[0].c_str(), own[1].c_str(), own[2].c_str(), own[3].c_str()};
    const NAMES radios = i_Radios(), texts = i_Texts(), checks = i_Checks();
    m_nInfoFont = AddFont("Info Font");
    // The font is added first because i_Add uses it for static texts. Any failure returns 0, so
    // the window is not created.
    if (m_nInfoFont == None || !i_Add(buttons, 4, qnctl::Button) ||
        !i_Add(radios.names, radios.count, qnctl::RadioButton) ||
        !i_Add(texts.names, texts.count, qnctl::StaticText) || !i_Add(checks.names, checks.count, qnctl::CheckBox))
        return 0;
    // The cast relies on "_Help" having been added as a Button just above.
    static_cast<CQNF_CtrlButton*>(i_Own("_Help"))->SetMenuMode(1);
    i_AddStatisticsTab((w + "_Display").c_str());
    // Runs only after every control exists, so each check and enable state reaches a real control.
    OnChangeSettings();
    // "_Status" must come from the subclass's text list (Export_Status, ExportLM_Status); without
    // it creation fails.
    auto* status = static_cast<CQNF_CtrlStaticText*>(i_Own("_Status"));
    if (!status)
        return 0;
    m_Status.Start(*this, status);
    OnAboveControl(None);
    return 1;
}

void CWnd_ExportBase::i_AddStatisticsTab(const char* name)
{
    auto* t = static_cast<CQNF_CtrlStaticText*>(i_Ctrl(name));
    if (!t)
        return;
    // The numbers stand at 65 pixels, or just right of the longest label
    // when the font makes the labels wider than that.
    unsigned long w = 0, h = 0;
    CQNF_Font* font = GetFont(m_nInfoFont);
    unsigned short tab = 65;
    // If the label measures 70 pixels, the tab becomes 76; if it measures 50, then 56 is not above
    // 65 and the tab stays at 65.
    if (font && font->GetTextSize(CQNF_String(" ...selected :"), 12, w, h) && w + 6 > tab)
        tab = static_cast<unsigned short>(w + 6);
    t->AddTab(tab);
}

void CWnd_ExportBase::i_SetText(const char* name, const std::string& text)
{
    if (auto* t = static_cast<CQNF_CtrlStaticText*>(i_Ctrl(name))) {
        // Each call shows its change.
        if (t->GetOpacity() != 255)
            t->SetOpacity(255);
        t->SetText(text.c_str());
    }
}

void CWnd_ExportBase::i_Check(const char* name, bool on)
{
    // SetCheck is called only when the state really changes. A missing control is ignored.
    if (CQNF_Control* c = i_Ctrl(name))
        if ((c->GetCheck() != 0) != on)
            c->SetCheck(on ? 1 : 0, 0);
}

void CWnd_ExportBase::i_Enable(const char* name, bool on)
{
    if (CQNF_Control* c = i_Ctrl(name))
        if ((c->IsEnabled() != 0) != on)
            c->Enable(on ? 1 : 0);
}

void CWnd_ExportBase::OnOK()
{
    // The window position is stored only when the export goes ahead. EndModal(1) is the result the
    // entry points treat as go-ahead.
    if (!i_MayExport())
        return;
    const qntRECT_s r = GetWindowRect();
    m_Host.PutWindowPos(m_pWindowName, "Main", qntPOS{r.left, r.top});
    EndModal(1);
}

unsigned char CWnd_ExportBase::OnCtrlMessage(unsigned short msg, unsigned long, char* name, unsigned char type,
                                             void* data)
{
    // A null name becomes empty and so matches no button.
    const std::string n = name ? name : "";
    const std::string w = m_pWindowName;
    switch (type) {
    case qnctl::Button:
        if (n == w + "_Cancel" || n == w + "_CloseX")
            EndModal(0);
        else if (n == w + "_Export")
            OnOK();
        else if (n == w + "_Help")
            qnDialogHelpMenu(m_Host, this, m_nHelpX, 30);
        return 1;
    case qnctl::RadioButton:
        // The subclass updates the model first. OnChangeSettings then redraws every control from
        // the model, so rules the model applies (such as disabling) show at once.
        i_OnRadio(n);
        OnChangeSettings();
        return 1;
    case qnctl::CheckBox:
        // A check box the subclass does not handle returns 0 and causes no redraw.
        if (!i_OnCheck(n))
            return 0;
        OnChangeSettings();
        return 1;
    case 255:
        return qnDialogPopup(m_Host, this, msg, data);
    default:
        return 0;
    }
}

unsigned char CWnd_ExportBase::OnTimer(unsigned short id) { return m_Status.OnTimer(id) ? 1 : 0; }

unsigned char CWnd_ExportBase::OnKeyDown(unsigned char key, unsigned char)
{
    if (key != qnkey::Escape)
        return 0;
    EndModal(0);
    return 1;
}

unsigned char CWnd_ExportBase::OnAboveControl(unsigned long index)
{
    m_Status.Request(qnControlTip(m_Host, *this, index, m_pWindowName));
    return 1;
}

unsigned char CWnd_ExportBase::OnMouseMove(short x, short y, unsigned char)
{
    // Only when m_underPointer is at or past the control count, which means it is not a control
    // index, does the tip come from the zone under the pointer.
    if (m_underPointer >= GetControlCount())
        m_Status.Request(m_Host.StatusTip(i_ZoneAt(x, y), m_pWindowName, 1, 255));
    return 0;
}

// ---- Pieces ------------------------------------------------------------------------

CWnd_ExportBase::NAMES CWnd_Export::i_Radios() const
{
    // Seven radios in three groups: what to export, the file format, and the naming mode.
    static const char* const kRadios[] = {"Export_Merged", "Export_Selected",     "Export_All",
                                          "Export_ToPSD",  "Export_ToPNG",        "Export_NamingSimple",
                                          "Export_NamingExtended"};
    return NAMES{kRadios, 7};
}

CWnd_ExportBase::NAMES CWnd_Export::i_Texts() const
{
    static const char* const kTexts[] = {"Export_Status", "Export_Display", "Export_NamingDisp"};
    return NAMES{kTexts, 3};
}

CWnd_ExportBase::NAMES CWnd_Export::i_Checks() const
{
    static const char* const kChecks[] = {"Export_Composite", "Export_WOBevel", "Export_Hidden",
                                          "Export_FullCanvas"};
    return NAMES{kChecks, 4};
}

void CWnd_Export::OnChangeSettings()
{
    const CExportSettings& s = m_Model.Settings();
    // Each radio is checked exactly when the setting equals its value, so only one per group is
    // on.
    i_Check("Export_Merged", s.exportWhat == CExportSettings::kMerged);
    i_Check("Export_Selected", s.exportWhat == CExportSettings::kSelected);
    i_Check("Export_All", s.exportWhat == CExportSettings::kAll);
    i_Check("Export_ToPSD", s.exportTo == CExportSettings::kToPSD);
    i_Check("Export_ToPNG", s.exportTo == CExportSettings::kToPNG);
    i_Check("Export_NamingSimple", s.namingMode == CExportSettings::kNamesSimple);
    i_Check("Export_NamingExtended", s.namingMode == CExportSettings::kNamesExtended);
    i_Check("Export_Composite", s.includeComposite != 0);
    i_Check("Export_WOBevel", s.exportWOBevel != 0);
    i_Check("Export_Hidden", s.includeHiddenPieces != 0);
    i_Check("Export_FullCanvas", s.preservePosition != 0);
    // The model decides the enable states; one naming flag covers both naming radios.
    const CExportDialogModel::ENABLED& e = m_Model.Enabled();
    i_Enable("Export_Selected", e.selected);
    i_Enable("Export_Composite", e.composite);
    i_Enable("Export_WOBevel", e.woBevel);
    i_Enable("Export_Hidden", e.hidden);
    i_Enable("Export_FullCanvas", e.fullCanvas);
    i_Enable("Export_Export", e.exportButton);
    i_Enable("Export_NamingSimple", e.naming);
    i_Enable("Export_NamingExtended", e.naming);
    UpdateDisplay();
}

void CWnd_Export::UpdateDisplay()
{
    i_SetText("Export_Display", m_Model.DisplayText());
    i_SetText("Export_NamingDisp", m_Model.NamingSample());
}

bool CWnd_Export::i_MayExport()
{
    // A zero Result blocks the export outright. Otherwise a warning, if any, must be confirmed
    // with OK.
    if (m_Model.Result() == 0)
        return false;
    const CExportDialogModel::Warning w = m_Model.OkWarning();
    return w == CExportDialogModel::Warning::None ||
           m_Host.AskOkCancel(this, CExportDialogModel::WarningTitle(w, m_Model.Result()).c_str(),
                              CExportDialogModel::WarningText(w).c_str());
}

void CWnd_Export::i_OnRadio(const std::string& n)
{
    // The radio now on is read in the order All, Merged, Selected. If none reads as on, the
    // current setting is kept. Every other radio name falls to the last branch and is treated as
    // naming.
    if (n == "Export_Merged" || n == "Export_Selected" || n == "Export_All")
        m_Model.OnExportWhat(i_On("Export_All")        ? uint8_t(CExportSettings::kAll)
                             : i_On("Export_Merged")   ? uint8_t(CExportSettings::kMerged)
                             : i_On("Export_Selected") ? uint8_t(CExportSettings::kSelected)
                                                       : m_Model.Settings().exportWhat);
    else if (n == "Export_ToPSD" || n == "Export_ToPNG")
        m_Model.OnExportTo(i_On("Export_ToPNG") ? CExportSettings::kToPNG : CExportSettings::kToPSD);
    else
        m_Model.OnNaming(i_On("Export_NamingSimple") ? CExportSettings::kNamesSimple
                                                     : CExportSettings::kNamesExtended);
}

bool CWnd_Export::i_OnCheck(const std::string& n)
{
    // Every check box passes its name and new state to the model. Returning true makes each one
    // trigger a redraw.
    m_Model.OnCheck(n, i_On(n.c_str()));
    return true;
}

const char* CWnd_Export::i_ZoneAt(short x, short y)
{
    // Display is tested before the naming sample, so where the two overlap the Display zone wins.
    // An empty string means no zone.
    CQNF_Control* d = i_Ctrl("Export_Display");
    CQNF_Control* n = i_Ctrl("Export_NamingDisp");
    if (d && Inside(d->GetRenderRect(), x, y))
        return "Zone_Display";
    if (n && Inside(n->GetRenderRect(), x, y))
        return "Zone_DisplayNaming";
    return "";
}

// ---- Knives ------------------------------------------------------------------------

CWnd_ExportBase::NAMES CWnd_ExportLM::i_Radios() const
{
    static const char* const kRadios[] = {"ExportLM_Selected", "ExportLM_All", "ExportLM_ToEPS", "ExportLM_ToAI"};
    return NAMES{kRadios, 4};
}

CWnd_ExportBase::NAMES CWnd_ExportLM::i_Texts() const
{
    static const char* const kTexts[] = {"ExportLM_Status", "ExportLM_Display"};
    return NAMES{kTexts, 2};
}

void CWnd_ExportLM::OnChangeSettings()
{
    const CExportLMSettings& s = m_Model.Settings();
    i_Check("ExportLM_Selected", s.exportWhat == CExportLMSettings::kSelected);
    i_Check("ExportLM_All", s.exportWhat == CExportLMSettings::kAll);
    i_Check("ExportLM_ToEPS", s.exportTo == CExportLMSettings::kToEPS);
    i_Check("ExportLM_ToAI", s.exportTo == CExportLMSettings::kToAI);
    i_Enable("ExportLM_Selected", m_Model.SelectedEnabled());
    i_Enable("ExportLM_Export", m_Model.ExportEnabled());
    UpdateDisplay();
}

void CWnd_ExportLM::UpdateDisplay() { i_SetText("ExportLM_Display", m_Model.DisplayText()); }

// The knives export has no warning step: it may go ahead exactly when its export button is
// enabled.
bool CWnd_ExportLM::i_MayExport() { return m_Model.ExportEnabled(); }

void CWnd_ExportLM::i_OnRadio(const std::string& n)
{
    if (n == "ExportLM_Selected" || n == "ExportLM_All")
        m_Model.OnExportWhat(i_On("ExportLM_All") ? CExportLMSettings::kAll : CExportLMSettings::kSelected);
    else
        m_Model.OnExportTo(i_On("ExportLM_ToAI") ? CExportLMSettings::kToAI : CExportLMSettings::kToEPS);
}

const char* CWnd_ExportLM::i_ZoneAt(short x, short y)
{
    CQNF_Control* d = i_Ctrl("ExportLM_Display");
    // Only the Display text has a zone of its own here.
    return d && Inside(d->GetRenderRect(), x, y) ? "Zone_Display" : "";
}

// ---- Entry points ------------------------------------------------------------------

namespace {

// Asks where the export goes; false when the user cancelled. A name the
// export may not write is refused while the chooser is open (by the
// write gate's rule, or by refusal for an export of several files).
// namedFileWritten: the name given is itself a file the export writes (a
// series' base is not, and the chooser asks nothing about replacing it).
bool AskPath(CQNF_Window* parent, const char* filter, const char* extension, const char* saveName,
             const char* title, std::string& path,
             std::function<QnRefusal(const std::string& path)> refusal = nullptr, bool namedFileWritten = true)
{
    CQNF_PlatformFileDialog fd;
    // A series' first part may have no ending: "pieces" makes
    // pieces_0001.png, as on the command line.
    fd.SetBareNameTaken(refusal != nullptr);
    // A false value tells the chooser not to ask about replacing the named file.
    fd.SetNamedFileWritten(namedFileWritten);
    if (refusal)
        fd.SetRefusal(std::move(refusal));
    CQNF_StringArray ext;
    ext.Add(CQNF_String(extension));
    fd.AddFilter(filter, &ext, 0);
    // No folder of its own: where the user last saved such files (the
    // plug-in's folder is no place for the user's pictures).
    fd.SetDefaultSaveName(saveName);
    fd.SetWindowTitle(title);
    return fd.DoFileSaveDialog_Path(parent, path);
}

}  // namespace

EXPORTOUTCOME DoExportDialog(CQNF_Window* parent, CDialogHost& host, CTessolo& engine, const EXPORTPICTURE& picture,
                             CMainProgressTarget* status)
{
    EXPORTOUTCOME out;
    // Any colour mode other than 1 sets dialog to -1 and shows a message; no dialog opens.
    if (picture.colorMode != 1) {
        out.dialog = -1;
        host.ShowMessage(parent, "Unsupported Color mode for Export!",
                         "Export feature is supported ONLY for \ndocuments in the RGB color mode.");
        return out;
    }
    CExportSettings settings;
    // The dialog edits the model's own copy. The copy taken here is overwritten and saved only
    // after the dialog returns 1.
    settings.settings_Load(host.Conf());
    CWnd_Export dialog(host, CExportStats::FromEngine(engine), settings);
    out.dialog = qnRunDialog(dialog, host, "Export", "Main", parent);
    if (out.dialog != 1)
        return out;
    settings = dialog.Model().Settings();
    settings.settings_Save(host.Conf());

    const bool png = settings.exportTo == CExportSettings::kToPNG;
    // A PNG series writes many files from the one name: its folder and the
    // names it would take are judged as the export judges them, and the
    // merged picture is the named file itself.
    const bool composite = dialog.Model().Enabled().composite && settings.includeComposite;
    const CTessolo* cut = &engine;
    // The lambda captures settings and composite by value, as they stand once the dialog has
    // closed, and the engine by pointer. It is called for each name the chooser checks.
    auto seriesRefusal = [settings, composite, cut](const std::string& path) {
        // The name given is the series' base; one that is a device, a FIFO
        // or a folder is no name for files to be made beside it.
        struct stat st {};
        // A failed stat, as for a name not made yet, passes on to SeriesRefusal. Only an existing
        // path that is not a regular file is refused here.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return qnWriteRefusal(path, QnWrite::Output, false);
        return CPiecesExport::SeriesRefusal(path, settings, cut, composite, qnRunInputs());
    };
    CPiecesExport::REQUEST request;
    // Only PNG installs the series check. The named file counts as written for PSD and for a
    // merged PNG; for example, PNG with All exports a series, and its base name is not written
    // itself.
    if (!AskPath(parent, png ? "PNG Image (.png)" : "Photoshop Document (.psd)", png ? "png" : "psd",
                 png ? "Untitled.png" : "Untitled.psd", "Export Pieces As...", request.path,
                 png ? std::function<QnRefusal(const std::string&)>(seriesRefusal) : nullptr,
                 !png || settings.exportWhat == CExportSettings::kMerged))
        return out;
    request.settings = settings;
    request.width = picture.width;
    request.height = picture.height;
    request.canvasWidth = picture.canvasWidth;
    request.canvasHeight = picture.canvasHeight;
    request.left = picture.left;
    request.top = picture.top;
    request.resolution = picture.resolution;
    request.iccProfile = picture.iccProfile;
    request.iccSize = picture.iccSize;
    request.limit = picture.limit;
    std::copy(std::begin(picture.colours), std::end(picture.colours), request.colours);
    CPiecesExport exporter(engine);
    // The progress object lives on the stack until Export returns, and the exporter holds only its
    // address.
    CExportProgress progress(host, status);
    exporter.SetProgress(&progress);
    CPiecesExport::RESULT result;
    out.written = exporter.Export(request, result);
    // Progress is closed at 100 whatever the outcome, and the status progress is ended.
    host.Progress(100);
    if (status)
        status->EndStatusProgress();
    // Success keeps the written file list. The cannot-write message is shown together with its
    // reason. Any other non-empty message is shown as it stands, and an empty message shows
    // nothing.
    if (out.written)
        out.files = result.files;
    else if (exporter.Message() == CPiecesExport::kCannotWriteMessage)
        host.ShowMessage(parent, exporter.MessageTitle().c_str(),
                         CQNF_PlatformFileDialog::WithReason(exporter.Message(), exporter.Detail()).c_str());
    else if (!exporter.Message().empty())
        host.ShowMessage(parent, exporter.MessageTitle().c_str(), exporter.Message().c_str());
    return out;
}

EXPORTOUTCOME DoExportLMDialog(CQNF_Window* parent, CDialogHost& host, CWnd_MainModel& model,
                               const EXPORTPICTURE& picture)
{
    EXPORTOUTCOME out;
    CExportLMSettings settings;
    settings.settings_Load(host.Conf());
    CWnd_ExportLM dialog(host, CExportLMStats::FromModel(model), settings);
    out.dialog = qnRunDialog(dialog, host, "ExportLM", "Main", parent);
    if (out.dialog != 1)
        return out;
    settings = dialog.Model().Settings();
    settings.settings_Save(host.Conf());
    const bool ai = settings.exportTo == CExportLMSettings::kToAI;
    std::string path;
    // No refusal is given, so the default rule applies and the named file counts as the one
    // written.
    if (!AskPath(parent, ai ? "Adobe Illustrator (.ai)" : "Encapsulated PostScript (.eps)", ai ? "ai" : "eps",
                 ai ? "Untitled.ai" : "Untitled.eps", "Export Knives As...", path))
        return out;
    uint32_t written = 0;
    std::string message, detail;
    out.written = CKnivesExport::ExportLM(model, settings, path, picture.width, picture.height, picture.resolution,
                                          written, message, detail);
    // A knives export writes one file: the chosen path.
    if (out.written)
        out.files.push_back(path);
    else if (!message.empty())
        host.ShowMessage(parent, "Error!", CQNF_PlatformFileDialog::WithReason(message, detail).c_str());
    return out;
}

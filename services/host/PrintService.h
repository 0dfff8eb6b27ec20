// The host's print: ExecWork with the who [user, company, print program, window] and the options
// [6, 0, [preview, key values...], voucher format]. The document is read and laid out (PrintedForm.h); a print
// writes it as a PDF file into the print folder "Print\" of the client folder and, when TarvenorC.ini names a
// printer ([Print] Printer), hands the file to "lp -d PRINTER FILE"; a preview shows the pages (OnPreview), from
// which the user may print them. What went where is logged ("Print ..."); a print that cannot be done says why
// to the user (OnError) and in the log, and leaves the document and any file written as they are.
#pragma once

#include "services/host/HostServices.h"
#include "services/host/PrintedForm.h"

#include <functional>
#include <string>
#include <vector>

struct TPrintRequest {
    TPrintTarget Target;
    bool Preview = false;
};

// Reads a print request; false for options of another kind.
bool ReadPrintRequest(const Variant& Who, const Variant& Options, TPrintRequest& Request);

struct TPrintSettings {
    AnsiString Folder;  // Windows name, ending in "\"
    AnsiString Printer; // empty: the file only
};

// The print folder under the client folder and the printer of TarvenorC.ini.
TPrintSettings ReadPrintSettings();

// The printer's command: "lp", "-d", the printer, the file; run without a shell.
std::vector<std::string> PrinterCommand(const AnsiString& Printer, const std::string& File);
// Runs a command (found on PATH) and waits for it; EPrintError with what it wrote when it fails.
void RunPrinterCommand(const std::vector<std::string>& Command);

// One document's rendered pages, printed when asked.
class TPrintJob {
public:
    TPrintJob(THostServices& Services, TPrintRequest Request, TPrintedDocument Document);

    const TPrintRequest& Request() const { return m_request; }
    const TPrintedDocument& Document() const { return m_document; }
    const std::vector<TPageImage>& Pages() const { return m_pages; }

    // Writes the PDF file and hands it to the printer when one is set; answers the file's Windows name.
    // EPrintError when the file cannot be written or the printer refuses it (the file then stays).
    AnsiString Print();

private:
    THostServices& m_services;
    TPrintRequest m_request;
    TPrintedDocument m_document;
    std::vector<TPageImage> m_pages;
};

class TPrintService {
public:
    explicit TPrintService(THostServices& Services) : m_services(Services) {}

    // Carries the request out; a failure goes to OnError and the log.
    void Run(const TPrintRequest& Request);

    // Shows a preview's pages; without it they show in the host's preview window at a display, and are only
    // logged without one.
    std::function<void(TPrintJob& Job)> OnPreview;
    // Tells the user why a print failed; a message box unless set.
    std::function<void(const AnsiString& Text)> OnError;

    void Fail(const AnsiString& Text) const;

private:
    THostServices& m_services;
};

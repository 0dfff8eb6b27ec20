// The print preview of the host: a window showing a document's pages one at a time, scaled to the screen, with
// "上一页" and "下一页" (also Page Up and Page Down), "打印" (the print of the job; where it went shows in the window)
// and "关闭" (also Esc). Modal, until closed.
#pragma once

#include "services/host/PrintService.h"

// Shows the job's pages; a print that fails goes to Fail.
void ShowPrintPreview(TPrintJob& Job, const TPrintService& Service);

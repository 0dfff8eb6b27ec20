#include "services/host/PrintPreview.h"

#include "platform/rtl/FileUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <memory>

namespace {

constexpr Integer kPreviewSpacing = 8;
constexpr Integer kPreviewButtonWidth = 75;
constexpr Integer kPreviewButtonHeight = 25;
constexpr Integer kPreviewBarHeight = kPreviewButtonHeight + 2 * kPreviewSpacing;
constexpr Integer kScreenRoom = 120; // what the window's frame and the desktop's panels take

// The page at the size shown, each pixel the mean of the page's pixels it covers, so small text stays legible.
TPageImage Scaled(TBitmap& Page, Integer Width, Integer Height)
{
    TPageImage scaled(TBitmap::Create());
    scaled->SetSize(Width, Height);
    for (Integer y = 0; y < Height; ++y) {
        const Integer top = y * Page.Height() / Height;
        const Integer bottom = std::max(top + 1, (y + 1) * Page.Height() / Height);
        TRGBTriple* out = scaled->ScanLine(y);
        for (Integer x = 0; x < Width; ++x) {
            const Integer left = x * Page.Width() / Width;
            const Integer right = std::max(left + 1, (x + 1) * Page.Width() / Width);
            Integer red = 0, green = 0, blue = 0;
            for (Integer row = top; row < bottom; ++row) {
                const TRGBTriple* in = Page.ScanLine(row);
                for (Integer column = left; column < right; ++column) {
                    red += in[column].rgbtRed;
                    green += in[column].rgbtGreen;
                    blue += in[column].rgbtBlue;
                }
            }
            const Integer count = (bottom - top) * (right - left);
            out[x].rgbtRed = Byte(red / count);
            out[x].rgbtGreen = Byte(green / count);
            out[x].rgbtBlue = Byte(blue / count);
        }
    }
    return scaled;
}

class TPreview {
public:
    TPreview(TPrintJob& Job, const TPrintService& Service) : m_job(Job), m_service(Service)
    {
        TForm& form = *m_form;
        form.SetName("frmPrintPreview");
        form.SetCaption("打印预览 - " + Job.Document().Title);
        form.SetBorderStyle(bsDialog);
        form.SetPosition(poScreenCenter);
        form.KeyPreview = true;
        const Integer height =
            std::clamp<Integer>(Screen->Height() - kScreenRoom - kPreviewBarHeight, 200, PrintedPageHeight);
        const Integer width = height * PrintedPageWidth / PrintedPageHeight;
        form.SetClientSize(std::max<Integer>(width, 4 * (kPreviewButtonWidth + kPreviewSpacing) + 160),
                           height + kPreviewBarHeight);

        Integer x = kPreviewSpacing;
        m_prior = AddButton("btnPrior", "上一页", x);
        m_next = AddButton("btnNext", "下一页", x += kPreviewButtonWidth + kPreviewSpacing);
        m_print = AddButton("btnPrint", "打印", x += kPreviewButtonWidth + kPreviewSpacing);
        m_close = AddButton("btnClose", "关闭", x += kPreviewButtonWidth + kPreviewSpacing);
        m_close->ModalResult = mrCancel;
        m_close->Cancel = true;
        m_label = TLabel::Create(&form);
        m_label->SetName("lblPage");
        x += kPreviewButtonWidth + kPreviewSpacing;
        m_label->SetBounds(x, kPreviewSpacing + 5, form.ClientWidth() - x - kPreviewSpacing, 17);
        m_label->SetParent(&form);

        m_image = TImage::Create(&form);
        m_image->SetName("imgPage");
        m_image->SetBounds((form.ClientWidth() - width) / 2, kPreviewBarHeight, width, height);
        m_image->SetParent(&form);

        m_prior->OnClick = [this](TObject*) { ShowPage(m_page - 1); };
        m_next->OnClick = [this](TObject*) { ShowPage(m_page + 1); };
        m_print->OnClick = [this](TObject*) { Print(); };
        form.OnKeyDown = [this](TObject*, Word& key, TShiftState) {
            if (key == VK_PRIOR || key == VK_NEXT) {
                ShowPage(m_page + (key == VK_NEXT ? 1 : -1));
                key = 0;
            }
        };
        ShowPage(0);
    }

    void Run() { m_form->ShowModal(); }

private:
    TButton* AddButton(const char* name, const AnsiString& caption, Integer x)
    {
        auto* button = TButton::Create(m_form.get());
        button->SetName(name);
        button->SetCaption(caption);
        button->SetBounds(x, kPreviewSpacing, kPreviewButtonWidth, kPreviewButtonHeight);
        button->SetParent(m_form.get());
        return button;
    }

    Integer PageCount() const { return Integer(m_job.Pages().size()); }

    void ShowPage(Integer page)
    {
        page = std::clamp<Integer>(page, 0, PageCount() - 1);
        m_page = page;
        const TPageImage shown = Scaled(*m_job.Pages()[std::size_t(page)], m_image->Width(), m_image->Height());
        m_image->Picture()->SetBitmap(shown.get());
        m_prior->SetEnabled(page > 0);
        m_next->SetEnabled(page + 1 < PageCount());
        m_label->SetCaption("第 " + IntToStr(page + 1) + " 页 / 共 " + IntToStr(PageCount()) + " 页");
    }

    void Print()
    {
        try {
            // The file's name fits beside the buttons; its whole path is the label's hint.
            const AnsiString file = m_job.Print();
            m_label->SetCaption("已打印: " + ExtractFileName(file));
            m_label->SetHint(file);
            m_label->SetShowHint(true);
        } catch (const Exception& e) {
            m_service.Fail(e.Message());
        }
    }

    TPrintJob& m_job;
    const TPrintService& m_service;
    std::unique_ptr<TForm, TObjectFree> m_form{TForm::Create(nullptr)};
    TButton* m_prior = nullptr;
    TButton* m_next = nullptr;
    TButton* m_print = nullptr;
    TButton* m_close = nullptr;
    TLabel* m_label = nullptr;
    TImage* m_image = nullptr;
    Integer m_page = 0;
};

} // namespace

void ShowPrintPreview(TPrintJob& Job, const TPrintService& Service)
{
    TPreview preview(Job, Service);
    preview.Run();
}

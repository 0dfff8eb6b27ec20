#include "services/setup/MessageTexts.h"

namespace {

// Arguments in the comments: "empty" is one empty text (a placeholder that formats to nothing), "none" means
// the caller passes no argument.
const TMessageText kTexts[] = {
    {"C", "000001", "确定要删除这笔资料吗?%s"},                       // empty
    {"C", "000002", "资料已经修改, 确定要放弃修改吗?%s"},             // empty
    {"C", "000004", "新增的资料还没有保存, 确定要放弃吗?%s"},         // empty
    {"C", "000005", "确定要删除单身的全部资料吗?"},                   // none
    {"C", "200002", "确定要改变这张单据的作废状态吗?"},               // none
    {"D", "000001", "新增的资料还没有保存, 要保存吗?"},               // none
    {"D", "000002", "资料已经修改, 要保存吗?"},                       // none
    {"E", "000001", "%s 输入的资料不存在!"},                          // control caption
    {"E", "000002", "%s 已经存在, 不可重复!"},                        // field label
    {"E", "000003", "%s 不可空白!"},                                  // field label
    {"E", "000004", "您没有使用本程序的权限, 请与系统管理员联系!%s"}, // empty
    {"E", "000005", "日期错误, 请输入有效的日期!%s"},                 // empty
    {"E", "000007", "删除失败!%s"},                                   // empty
    {"E", "000008", "保存失败!"},                                     // none
    {"E", "000009", "单据日期不晚于关账日期, 不可更改或删除!"},       // none
    {"E", "000014", "资料重复!%s"},                                   // empty
    {"E", "000015", "找不到启动器的注册表设置, 请重新安装客户端!"},   // none
    {"E", "000016", "客户端设置中没有应用服务器的地址!"},             // none
    {"E", "000032", "%s"},                                            // the message itself
    {"E", "000033", "取单据编号失败!"},                               // none
    {"E", "000038", "程序启动参数不完整, 请从主程序启动本程序!%s"},   // empty
    {"E", "100002", "月份必须在 1 到 12 之间!%s"},                    // empty
    {"E", "100006", "%s 必须大于 0!"},                                // field label
    {"E", "100083", "%s 必须大于 %s!"},                               // end label, start label
    {"E", "100187", "时间错误, 请输入有效的时间!%s"},                 // empty
    {"E", "100280", "%s 不可大于 %s!"},                               // field label, bound
    {"E", "100288", "%s 不可小于 %s!"},                               // field label, negative bound
    {"E", "200128", "这张单据已经在签核中, 不可重复送签!"},           // none
    {"E", "200129", "送签失败, 签核作业没有写入!"},                   // none
    {"E", "200130", "这张单据已在签核队列中等待处理!"},               // none
    {"E", "200132", "找不到签核栏位的对应设置!"},                     // none
    {"E", "200300", "公式错误, 服务器无法计算!%s"},                   // empty
    {"E", "200570", "您没有这张单据全部基础资料的权限!%s"},           // empty
    {"E", "200571", "您没有下列基础资料的权限:%s"},                   // the denied keys
    {"E", "200572", "您没有单身全部基础资料的权限!%s"},               // empty
    {"E", "200573", "您没有单身下列基础资料的权限:%s"},               // the denied keys
    {"E", "200574", "您没有子单身全部基础资料的权限!%s"},             // empty
    {"E", "200575", "您没有子单身下列基础资料的权限:%s"},             // the denied keys
    {"E", "200820", "年份必须在 1753 到 9999 之间!%s"},               // empty
    {"I", "000006", "%s 已由系统重新编号为 %s."},                     // field label, new number
    {"I", "200007", "已送出签核!%s"},                                 // empty
    {"I", "200010", "%s"},                                            // the message itself
    {"W", "000001", "查询失败, 请检查查询条件!"},                     // none
    {"W", "000004", "%s 输入的资料不存在, 是否继续?"},                // control caption
    {"W", "000005", "%s 已经存在, 是否继续?"},                        // field label
    {"W", "100079", "%s"},                                            // the question itself
    {"W", "200399", "表头资料已经修改, 要重新计算单身的自定义栏位吗?"}, // none
};

} // namespace

std::span<const TMessageText> MessageTexts() { return kTexts; }

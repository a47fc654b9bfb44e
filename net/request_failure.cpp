#include "net/request_failure.h"

#include "text/gbk_text.h"

namespace lorevane::net {

// Several texts name WinHttp, the Windows HTTP client. Users and their reports know the
// failures by these numbers and words, so the texts stay as they are although libcurl does the
// work here.
std::string failure_message(RequestFailure failure) {
    const char* message = "";
    switch (failure) {
        case RequestFailure::client_unavailable:
            message = "700 当前系统不支持WinHttp服务!";
            break;
        case RequestFailure::url:
            message = "701 解析URL地址失败!";
            break;
        case RequestFailure::session:
            message = "702 创建WinHttp会话失败!";
            break;
        case RequestFailure::connection:
            message = "703 创建WinHttp连接失败!";
            break;
        case RequestFailure::request:
            message = "704 创建WinHttp请求失败!";
            break;
        case RequestFailure::timeouts:
            message = "705 设置超时时间失败!";
            break;
        case RequestFailure::credentials:
            message = "707 设置代理凭证失败!";
            break;
        case RequestFailure::redirects:
            message = "709 重定向设置失败!";
            break;
        case RequestFailure::headers:
            message = "710 设置协议头失败!";
            break;
        case RequestFailure::send:
            message = "711 发送请求失败!";
            break;
        case RequestFailure::no_response:
            message = "712 服务器未响应!";
            break;
        case RequestFailure::read:
            message = "713 读取数据失败!";
            break;
    }
    return text::gbk(message);
}

bool network_failure(RequestFailure failure) {
    return failure == RequestFailure::send || failure == RequestFailure::no_response ||
           failure == RequestFailure::read;
}

}  // namespace lorevane::net

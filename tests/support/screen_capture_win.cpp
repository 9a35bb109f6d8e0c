#include "tests/support/screen_capture_win.hpp"

#include <windows.h>
#include <wincodec.h>

#include <vector>

namespace telvik::testing {

namespace {

template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

std::string failed(const char* what, HRESULT hr) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (0x%08lx)", static_cast<unsigned long>(hr));
    return std::string(what) + buf;
}

}  // namespace

std::string captureScreen(const std::filesystem::path& png) {
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return "no screen";
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::string err;
    if (!bitmap || !bits) err = "no bitmap";
    if (err.empty()) {
        HGDIOBJ old = ::SelectObject(mem, bitmap);
        if (!::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY | CAPTUREBLT)) err = "the screen could not be copied";
        ::SelectObject(mem, old);
    }
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);

    const HRESULT co = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (err.empty()) {
        const UINT stride = static_cast<UINT>(w) * 4;
        Com<IWICImagingFactory> factory;
        Com<IWICStream> stream;
        Com<IWICBitmapEncoder> encoder;
        Com<IWICBitmapFrameEncode> frame;
        IPropertyBag2* props = nullptr;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(&factory.p));
        if (FAILED(hr)) err = failed("no imaging factory", hr);
        if (err.empty() && FAILED(hr = factory->CreateStream(&stream.p))) err = failed("no stream", hr);
        if (err.empty() && FAILED(hr = stream->InitializeFromFilename(png.c_str(), GENERIC_WRITE)))
            err = failed("the file could not be made", hr);
        if (err.empty() && FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p)))
            err = failed("no PNG encoder", hr);
        if (err.empty() && FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache)))
            err = failed("the encoder did not start", hr);
        if (err.empty() && FAILED(hr = encoder->CreateNewFrame(&frame.p, &props))) err = failed("no frame", hr);
        if (err.empty() && FAILED(hr = frame->Initialize(props))) err = failed("the frame did not start", hr);
        if (err.empty() && FAILED(hr = frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h))))
            err = failed("the size was refused", hr);
        if (err.empty() && FAILED(hr = frame->SetPixelFormat(&format))) err = failed("the format was refused", hr);
        if (err.empty() && FAILED(hr = frame->WritePixels(static_cast<UINT>(h), stride, stride * static_cast<UINT>(h),
                                                          static_cast<BYTE*>(bits))))
            err = failed("the pixels were refused", hr);
        if (err.empty() && FAILED(hr = frame->Commit())) err = failed("the frame was not written", hr);
        if (err.empty() && FAILED(hr = encoder->Commit())) err = failed("the file was not written", hr);
        if (props) props->Release();
    }
    if (SUCCEEDED(co)) ::CoUninitialize();
    if (bitmap) ::DeleteObject(bitmap);
    return err;
}

}  // namespace telvik::testing

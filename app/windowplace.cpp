#include "app/windowplace.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// An xcb reply, which the caller frees with free().
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

} // namespace

QPoint WindowPlace::atClose(const QWidget &window, QPoint given)
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return given;
    QPoint place;
    if (platform == u"xcb" && askXServer(window, &place))
        return place;
    return window.pos();
}

// The client area's corner on the root window, less the frame the window
// manager put round it, and from the X server's pixels into the toolkit's.
bool WindowPlace::askXServer(const QWidget &window, QPoint *place)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow *handle = window.windowHandle();
    if (!x11 || !handle || window.internalWinId() == 0)
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window.internalWinId());
    const auto geometry =
        owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return false;
    const auto onRoot = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!onRoot)
        return false;
    const qreal ratio = handle->devicePixelRatio();
    const QMargins frame = handle->frameMargins();
    *place = QPoint(qRound(onRoot->dst_x / ratio) - frame.left(),
                    qRound(onRoot->dst_y / ratio) - frame.top());
    return true;
}

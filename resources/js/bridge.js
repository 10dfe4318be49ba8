// Offers the client's bridge to the page as window.PCZorJsBridge once the web
// channel is up, then tells the page with the document event
// "PCZorJsBridgeReady". Runs at document creation in main frames of the
// default profile, after Qt's web-channel client (qwebchannel.js).
(function () {
    if (window.PCZorJsBridge) {
        console.log("already injected");
        return;
    }
    console.log("start inject");
    if (typeof qt === "undefined" || !qt) {
        alert("qt对象获取失败！");
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var Bridge = channel.objects.Bridge;
        console.log("init Bridge");
        var PCZorJsBridge = {
            uploadClientLog: function () {
                Bridge.uploadClientLog();
            }
        };
        window.PCZorJsBridge = PCZorJsBridge;
        var event = document.createEvent("Events");
        event.initEvent("PCZorJsBridgeReady", true, true);
        document.dispatchEvent(event);
        console.log("inject success");
    });
})();

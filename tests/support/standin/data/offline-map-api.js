// An offline stand-in for the map vendor's JavaScript library (version 2.0):
// the part of its interface that the client's map page uses, without tiles
// or network. Local searches answer from the table the stand-in writes in
// below; the IP city lookup answers the stand-in's city centre. Tests drive
// it through window.offlineMap: click(lng, lat) and drag() fire the map's
// listeners as a user's click or drag would, state() describes the map.
(function () {
    var SEARCH_TABLE = __SEARCH_TABLE__;
    var CITY_CENTRE = __CITY_CENTRE__;

    function Point(lng, lat) {
        this.lng = lng;
        this.lat = lat;
    }

    function Marker(point) {
        this.point = point;
    }
    Marker.prototype.getPosition = function () { return this.point; };

    function NavigationControl(options) {
        this.options = options || {};
    }

    function Map(id, options) {
        this.container = document.getElementById(id);
        this.options = options || {};
        this.center = null;
        this.zoom = 0;
        this.overlays = [];
        this.controls = [];
        this.listeners = {};
        this.viewport = null;
        this.scrollWheelZoom = false;
        this.continuousZoom = false;
        offlineMap.map = this;
    }
    Map.prototype.centerAndZoom = function (point, zoom) { this.center = point; this.zoom = zoom; };
    Map.prototype.enableScrollWheelZoom = function () { this.scrollWheelZoom = true; };
    Map.prototype.enableContinuousZoom = function () { this.continuousZoom = true; };
    Map.prototype.addControl = function (control) { this.controls.push(control); };
    Map.prototype.addEventListener = function (name, fn) {
        (this.listeners[name] = this.listeners[name] || []).push(fn);
    };
    Map.prototype.fire = function (name, event) {
        (this.listeners[name] || []).forEach(function (fn) { fn(event); });
    };
    Map.prototype.clearOverlays = function () { this.overlays = []; };
    Map.prototype.addOverlay = function (overlay) { this.overlays.push(overlay); };
    Map.prototype.panTo = function (point) { this.center = point; };
    Map.prototype.getCenter = function () { return this.center; };
    Map.prototype.setViewport = function (points) { this.viewport = points; };

    function LocalCity() {}
    LocalCity.prototype.get = function (done) {
        setTimeout(function () {
            done({ center: new Point(CITY_CENTRE[0], CITY_CENTRE[1]), name: "offline", level: 12 });
        }, 0);
    };

    function LocalSearch(location, options) {
        this.location = location;
        this.options = options || {};
        this.status = 0;
    }
    LocalSearch.prototype.getStatus = function () { return this.status; };
    LocalSearch.prototype.search = function (key) {
        var self = this;
        offlineMap.searches.push({ key: key, area: typeof self.location === "string" ? self.location : "map" });
        setTimeout(function () {
            var rows = SEARCH_TABLE[key];
            self.status = rows ? 0 : 2;
            var results = {
                keyword: key,
                getCurrentNumPois: function () { return rows ? rows.length : 0; },
                getPoi: function (i) {
                    var r = rows[i];
                    return { title: r.title, address: r.address, point: new Point(r.point[0], r.point[1]) };
                }
            };
            if (self.options.onSearchComplete)
                self.options.onSearchComplete(results);
        }, 0);
    };

    var offlineMap = {
        map: null,
        searches: [],
        click: function (lng, lat) {
            this.map.fire("click", { type: "onclick", point: new Point(lng, lat) });
        },
        drag: function () {
            this.map.fire("dragstart", { type: "ondragstart" });
        },
        state: function () {
            var m = this.map;
            var pt = function (p) { return p ? [p.lng, p.lat] : null; };
            return JSON.stringify({
                center: pt(m.center),
                zoom: m.zoom,
                markers: m.overlays.map(function (o) { return pt(o.point); }),
                viewport: m.viewport ? m.viewport.map(pt) : null,
                mapClick: m.options.enableMapClick,
                searches: this.searches
            });
        }
    };

    window.offlineMap = offlineMap;
    window.BMap = {
        Map: Map,
        Point: Point,
        Marker: Marker,
        NavigationControl: NavigationControl,
        LocalSearch: LocalSearch,
        LocalCity: LocalCity
    };
    window.BMAP_STATUS_SUCCESS = 0;
    window.BMAP_ANCHOR_TOP_RIGHT = 1;
    window.BMAP_NAVIGATION_CONTROL_LARGE = 0;
})();

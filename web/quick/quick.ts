// Popup entry: the popup interface is built with the quick-translate feature.
document.getElementById("app")?.setAttribute("data-page", "quick");

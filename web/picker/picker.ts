// Region picker entry: the picker interface is built with screen text recognition.
document.getElementById("app")?.setAttribute("data-page", "ocr");

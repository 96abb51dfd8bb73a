"""The search page of `vornix serve` in headless Chromium driven by Selenium, over a fixture
index on a loopback port. Usage: serve_page.py VORNIX SCREENSHOT_FOLDER
Exits 77 (skipped) only when chromium, its driver or Selenium is not installed."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Folder, Service, fixture_docs, index_jsonl  # noqa: E402

SKIPPED = 77
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

VORNIX = None
ARTEFACTS = None
WAIT = 10


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1200,900"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=DriverService(executable_path=DRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    return driver


class SearchPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        root = cls.folder.__enter__()
        cls.index = os.path.join(root, "idx")
        index_jsonl(VORNIX, cls.index, fixture_docs(), "--sortable", "title")
        cls.service = Service(VORNIX, [cls.index])
        cls.profile = tempfile.mkdtemp(prefix="vornix-chromium.")
        try:
            cls.driver = start_browser(cls.profile)
        except Exception:
            cls.service.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            cls.service.stop()
            shutil.rmtree(cls.profile, ignore_errors=True)
            cls.folder.__exit__(None, None, None)

    def wait_status(self, start):
        def ready(driver):
            text = driver.find_element(By.ID, "status").text
            return text if text.startswith(start) else False
        try:
            return WebDriverWait(self.driver, WAIT).until(ready)
        except Exception:
            self.fail("status never began with %r: %r" %
                      (start, self.driver.find_element(By.ID, "status").text))

    def search_for(self, text):
        box = self.driver.find_element(By.ID, "q")
        box.clear()
        box.send_keys(text + Keys.ENTER)

    def hits(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#hits li")

    def ids(self):
        return [li.find_element(By.CLASS_NAME, "id").text for li in self.hits()]

    def api_ids(self, **params):
        return [hit["id"] for hit in self.service.get("/api/search", params)[2]["hits"]]

    def test_search_marks_pages_sorts_and_suggests(self):
        driver = self.driver
        driver.get(self.service.base + "/")
        self.search_for("yellow apple")
        self.wait_status("Hits 1-10 of 25")
        self.assertEqual(self.ids(), self.api_ids(q="yellow apple", limit=10))
        first = self.hits()[0]
        self.assertTrue(first.find_element(By.CLASS_NAME, "title").text.startswith(
            "Document yellow"))
        marked = {m.text for m in first.find_elements(By.TAG_NAME, "mark")}
        self.assertEqual(marked, {"yellow", "apple"})
        os.makedirs(ARTEFACTS, exist_ok=True)
        driver.save_screenshot(os.path.join(ARTEFACTS, "serve-page.png"))

        driver.find_element(By.ID, "next").click()
        self.wait_status("Hits 11-20 of 25")
        self.assertEqual(self.ids(), self.api_ids(q="yellow apple", offset=10, limit=10))
        driver.find_element(By.ID, "next").click()
        self.wait_status("Hits 21-25 of 25")
        self.assertFalse(driver.find_element(By.ID, "next").is_enabled())
        driver.find_element(By.ID, "previous").click()
        self.wait_status("Hits 11-20 of 25")

        Select(driver.find_element(By.ID, "sort")).select_by_value("-title")
        self.wait_status("Hits 1-10 of 25")
        self.assertEqual(self.ids(), self.api_ids(q="yellow apple", sort="-title", limit=10))

        Select(driver.find_element(By.ID, "sort")).select_by_value("")
        self.search_for("aple")
        self.wait_status("No hits")
        link = driver.find_element(By.ID, "suggestion-link")
        self.assertTrue(link.is_displayed())
        self.assertEqual(link.text, "apple")
        link.click()
        self.wait_status("Hits 1-10 of 25")
        self.assertEqual(driver.find_element(By.ID, "q").get_attribute("value"), "apple")

        self.search_for("zzqqxxvv")
        self.wait_status("No hits")
        self.assertEqual(self.hits(), [])
        self.assertFalse(driver.find_element(By.ID, "suggestion").is_displayed())
        self.assertFalse(driver.find_element(By.ID, "pages").is_displayed())

        self.search_for('"apple')
        self.wait_status("Error 5: unterminated quote")

    def test_stored_markup_shows_as_text(self):
        driver = self.driver
        driver.get(self.service.base + "/?q=alert")
        self.wait_status("Hits 1-1 of 1")
        hit = self.hits()[0]
        self.assertEqual(hit.find_element(By.CLASS_NAME, "title").text,
                         "<b>Bold</b> & <i>tags</i>")
        self.assertIn("<script>alert('x')</script>", hit.text)
        self.assertEqual([m.text for m in hit.find_elements(By.TAG_NAME, "mark")], ["alert"])
        self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "#hits b, #hits i, #hits script"),
                         [])
        self.assertEqual(len(driver.find_elements(By.TAG_NAME, "script")), 1)

    def test_type_ahead_offers_words_of_the_index(self):
        driver = self.driver
        driver.get(self.service.base + "/")
        driver.find_element(By.ID, "q").send_keys("red ye")

        def offered(driver):
            values = [o.get_attribute("value")
                      for o in driver.find_elements(By.CSS_SELECTOR, "#words option")]
            return values or False
        self.assertEqual(WebDriverWait(driver, WAIT).until(offered), ["red yellow"])

    def test_readable_on_a_phone_and_nothing_refused(self):
        driver = self.driver
        driver.set_window_size(390, 844)
        try:
            driver.get(self.service.base + "/?q=apple")
            self.wait_status("Hits 1-10 of 25")
            width = driver.execute_script("return document.documentElement.scrollWidth")
            inner = driver.execute_script("return window.innerWidth")
            self.assertLessEqual(width, inner)
            driver.save_screenshot(os.path.join(ARTEFACTS, "serve-page-phone.png"))
        finally:
            driver.set_window_size(1200, 900)
        problems = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(problems, [])


if __name__ == "__main__":
    VORNIX = os.path.abspath(sys.argv.pop(1))
    ARTEFACTS = os.path.abspath(sys.argv.pop(1))
    missing = [what for what, there in [
        ("chromium", os.path.exists(CHROMIUM)), ("chromedriver", os.path.exists(DRIVER)),
        ("python3-selenium", webdriver is not None)] if not there]
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing) +
              " (scripts/deps.sh installs them)")
        sys.exit(SKIPPED)
    unittest.main(verbosity=1)

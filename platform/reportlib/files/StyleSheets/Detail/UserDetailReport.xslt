<?xml version="1.0" encoding="iso-8859-1"?>
<!-- The standard detail report of users: each record of the data (root
     AmbrixData) as a table of its fields under the labels its window uses:
     the data's own field labels, and for the parts the data leaves without
     one the window's words; settings the user did not enter are left out.
     The multi-line texts of the data are already escaped for HTML, with
     line breaks as <br>; every other text is escaped here. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="iso-8859-1" indent="no"/>
  <xsl:param name="ImagePath"/>

  <xsl:template match="/AmbrixData">
    <html>
      <head>
        <title><xsl:value-of select="Title"/></title>
        <style type="text/css">
          body { font-family: helvetica, arial, sans-serif; font-size: 10pt; }
          h1 { font-size: 14pt; }
          table.record { border-collapse: collapse; margin-bottom: 12pt; }
          table.record th { text-align: left; vertical-align: top; padding-right: 8pt; white-space: nowrap; }
          table.parts th { text-align: left; font-weight: normal; text-decoration: underline; padding-right: 8pt; }
          table.parts td { vertical-align: top; padding-right: 8pt; }
          div.page { page-break-after: always; }
        </style>
      </head>
      <body>
        <h1><xsl:value-of select="Title"/></h1>
        <p><xsl:value-of select="/AmbrixData/User"/>, <xsl:value-of select="Date"/></p>
        <xsl:apply-templates select="user" mode="record"/>
      </body>
    </html>
  </xsl:template>

  <!-- A record: a page of its own when the report asks for one. -->
  <xsl:template match="*" mode="record">
    <div>
      <xsl:if test="/AmbrixData/include_page_breaks = 'Yes'"><xsl:attribute name="class">page</xsl:attribute></xsl:if>
      <table class="record"><xsl:apply-templates select="*" mode="field"/></table>
    </div>
  </xsl:template>

  <!-- A field: its label and its value; a part without a label is not shown. -->
  <xsl:template match="*" mode="field">
    <xsl:variable name="label"><xsl:apply-templates select="." mode="label"/></xsl:variable>
    <xsl:if test="string-length($label) &gt; 0">
      <tr><th><xsl:value-of select="$label"/></th><td><xsl:apply-templates select="." mode="value"/></td></tr>
    </xsl:if>
  </xsl:template>

  <xsl:template match="*" mode="label">
    <xsl:choose>
      <xsl:when test="(self::scc-file-list or self::attachment-list) and not(*)"/>
      <xsl:when test="string(@field-label)"><xsl:value-of select="@field-label"/></xsl:when>
      <xsl:when test="self::base-test-config">Computer Config: </xsl:when>
      <xsl:when test="self::global-user">Global: </xsl:when>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="*" mode="value">
    <xsl:choose>
      <xsl:when test="last-name"><xsl:call-template name="person"/></xsl:when>
      <xsl:when test="@present and not(string(.))"><xsl:value-of select="@present"/></xsl:when>
      <xsl:when test="@value"><xsl:value-of select="@value"/></xsl:when>
      <xsl:when test="*"><table><xsl:apply-templates select="*" mode="field"/></table></xsl:when>
      <xsl:when test="self::summary or self::workaround or self::description or self::notes or self::steps-to-reproduce or self::other-hardware-and-software or self::company-name or self::company-address or self::release-notes-version">
        <xsl:value-of select="." disable-output-escaping="yes"/>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A person: last name, first name. -->
  <xsl:template name="person">
    <xsl:value-of select="last-name"/>
    <xsl:if test="string(last-name) and string(first-name)">, </xsl:if>
    <xsl:value-of select="first-name"/>
  </xsl:template>
</xsl:stylesheet>

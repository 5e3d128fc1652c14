<?xml version="1.0" encoding="iso-8859-1"?>
<!-- The standard page of list, trend and distribution reports: the charts,
     then the table with its headings, rows and totals. Reads the report data
     whose root is NorvaneReport. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="iso-8859-1" indent="no"/>
  <xsl:param name="ImagePath"/>

  <xsl:template match="/NorvaneReport">
    <html>
      <head>
        <title><xsl:value-of select="Title"/></title>
        <style type="text/css">
          body { font-family: helvetica, arial, sans-serif; font-size: 10pt; }
          h1 { font-size: 14pt; }
          p.about { color: #444444; }
          table.report { border-collapse: collapse; }
          table.report th { background-color: #E0E0E0; text-align: left; }
          table.report th, table.report td { padding: 1px 10px 1px 2px; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="ReportHeader"/>
        <h1><xsl:value-of select="Title"/></h1>
        <p class="about">
          <xsl:value-of select="Name"/>
          <xsl:if test="report_period"><br/><xsl:value-of select="report_period"/></xsl:if>
          <xsl:if test="filter"><br/>Filter: <xsl:value-of select="filter"/></xsl:if>
          <br/><xsl:value-of select="User"/>, <xsl:value-of select="Date"/>
        </p>
        <xsl:for-each select="Chart">
          <p><img src="{$ImagePath}chart{position()}.png" alt="{ChartTitle/Title}"/></p>
        </xsl:for-each>
        <xsl:apply-templates select="Report"/>
        <xsl:apply-templates select="ReportFooter"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Report">
    <table class="report">
      <xsl:attribute name="border">
        <xsl:choose>
          <xsl:when test="BorderSize"><xsl:value-of select="BorderSize"/></xsl:when>
          <xsl:when test="ShowGrid = 'True'">1</xsl:when>
          <xsl:otherwise>0</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <xsl:if test="CellPadding"><xsl:attribute name="cellpadding"><xsl:value-of select="CellPadding"/></xsl:attribute></xsl:if>
      <xsl:if test="CellSpacing"><xsl:attribute name="cellspacing"><xsl:value-of select="CellSpacing"/></xsl:attribute></xsl:if>
      <xsl:if test="TableBackgroundColor"><xsl:attribute name="bgcolor"><xsl:value-of select="TableBackgroundColor"/></xsl:attribute></xsl:if>
      <tr>
        <xsl:for-each select="TableHeader/ColHeading">
          <th><xsl:call-template name="style"/><xsl:value-of select="Label"/></th>
        </xsl:for-each>
      </tr>
      <xsl:for-each select="DataRows/Row">
        <tr>
          <xsl:for-each select="RowHeading"><th><xsl:value-of select="Label"/></th></xsl:for-each>
          <xsl:for-each select="Col">
            <td><xsl:call-template name="style"/><xsl:value-of select="Data"/></td>
          </xsl:for-each>
          <xsl:for-each select="Subtotal"><td><b><xsl:value-of select="Data"/></b></td></xsl:for-each>
        </tr>
      </xsl:for-each>
      <xsl:for-each select="TableFooter">
        <tr>
          <xsl:for-each select="RowHeading"><th><xsl:value-of select="Label"/></th></xsl:for-each>
          <xsl:for-each select="Subtotal">
            <td><b>
              <xsl:choose>
                <!-- The Totals column of the Totals row, which the data leaves
                     empty: the grand total, the sum of the rows' totals. -->
                <xsl:when test="position() = last() and string(Data) = ''">
                  <xsl:variable name="grand" select="sum(../../DataRows/Row/Subtotal/Data)"/>
                  <xsl:if test="$grand = $grand"><xsl:value-of select="$grand"/></xsl:if>
                </xsl:when>
                <xsl:otherwise><xsl:value-of select="Data"/></xsl:otherwise>
              </xsl:choose>
            </b></td>
          </xsl:for-each>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="ReportHeader|ReportFooter">
    <div><xsl:call-template name="style"/></div>
  </xsl:template>

  <!-- The cell format elements of the current node as a style attribute. -->
  <xsl:template name="style">
    <xsl:variable name="css">
      <xsl:if test="HAlign">text-align: <xsl:value-of select="HAlign"/>; </xsl:if>
      <xsl:if test="VAlign">vertical-align: <xsl:value-of select="VAlign"/>; </xsl:if>
      <xsl:if test="FontColor">color: <xsl:value-of select="FontColor"/>; </xsl:if>
      <xsl:if test="FontSize">font-size: <xsl:value-of select="FontSize"/>pt; </xsl:if>
      <xsl:if test="FontWeight">font-weight: <xsl:value-of select="FontWeight"/>; </xsl:if>
      <xsl:if test="FontFamily">font-family: <xsl:value-of select="FontFamily"/>; </xsl:if>
      <xsl:if test="BackgroundColor">background-color: <xsl:value-of select="BackgroundColor"/>; </xsl:if>
      <xsl:if test="Width">width: <xsl:value-of select="Width"/>px; </xsl:if>
      <xsl:if test="Height">height: <xsl:value-of select="Height"/>px; </xsl:if>
    </xsl:variable>
    <xsl:if test="string($css) != ''"><xsl:attribute name="style"><xsl:value-of select="normalize-space($css)"/></xsl:attribute></xsl:if>
  </xsl:template>
</xsl:stylesheet>
